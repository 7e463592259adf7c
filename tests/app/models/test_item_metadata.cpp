/*
 * Tests ItemMetadata: reading a row's key/value metadata with alias keys and lenient number
 * parsing, its JSON form, and its search map. `fromEntries` turns a list of pairs into the key
 * lookup that `fromRowMetadata` takes. Most checks go through `toJson`, which writes every field
 * with null for absent ones, so one data table can compare any field as JSON text.
 */
#include <QtTest>

#include "app/models/media_item.h"

using namespace quovex::app;
using quovex::app::json::Json;

namespace {

using Entries = QList<std::pair<QString, QString>>;

// A row's metadata map in arrival order.
ItemMetadata fromEntries(const Entries& entries) {
    // The lookup returns the first pair with a matching key, or nullopt. Alias priority therefore
    // comes from fromRowMetadata and not from the order of the pairs, as the "model wins" row
    // shows by listing checkpoint first.
    return ItemMetadata::fromRowMetadata([&entries](QStringView key) -> std::optional<QString> {
        for (const auto& [k, v] : entries) {
            if (k == key) {
                return v;
            }
        }
        return std::nullopt;
    });
}

}  // namespace

class ItemMetadataTest : public QObject {
    Q_OBJECT
  private slots:
    // A main key that is present wins over its alias, even when it is empty (prompt) or does not
    // parse (cfg "high" gives null, not the cfg_scale value). seed and steps use lenient integer
    // parsing and cfg uses lenient real parsing. resolution is set only when both width and height
    // are present.
    void readsRowMetadataWithAliasesAndLenientNumbers_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // JSON of the field
        QTest::newRow("prompt") << Entries{{"prompt", "cat"}} << "prompt"
                                << "\"cat\"";
        QTest::newRow("positive_prompt when prompt is missing")
            << Entries{{"positive_prompt", "dog"}} << "prompt"
            << "\"dog\"";
        QTest::newRow("empty prompt wins over positive_prompt")
            << Entries{{"positive_prompt", "dog"}, {"prompt", ""}} << "prompt"
            << "\"\"";
        QTest::newRow("no prompt") << Entries{{"other", "x"}} << "prompt"
                                   << "null";
        QTest::newRow("negative prompt") << Entries{{"negative_prompt", "blur"}} << "negativePrompt"
                                         << "\"blur\"";
        QTest::newRow("checkpoint alias") << Entries{{"checkpoint", "sdxl"}} << "model"
                                          << "\"sdxl\"";
        QTest::newRow("model wins") << Entries{{"checkpoint", "sdxl"}, {"model", "flux"}} << "model"
                                    << "\"flux\"";
        QTest::newRow("lora split and trimmed")
            << Entries{{"lora", " detail ,, film grain , "}} << "loras"
            << "[\"detail\", \"film grain\"]";
        QTest::newRow("loras wins over lora") << Entries{{"lora", "a"}, {"loras", "b,c"}} << "loras"
                                              << "[\"b\", \"c\"]";
        // A present but empty loras value gives an empty list, which is distinct from null when
        // neither key exists.
        QTest::newRow("empty loras") << Entries{{"loras", ""}} << "loras"
                                     << "[]";
        QTest::newRow("neither loras nor lora") << Entries{} << "loras"
                                                << "null";
        QTest::newRow("seed") << Entries{{"seed", " 42 "}} << "seed"
                              << "42";
        QTest::newRow("hexadecimal seed") << Entries{{"seed", "0x1F"}} << "seed"
                                          << "31";
        QTest::newRow("negative seed") << Entries{{"seed", "-3"}} << "seed"
                                       << "-3";
        // 2^64 - 1 does not fit a qint64, so the seed is absent rather than wrapped.
        QTest::newRow("seed 2^64 - 1") << Entries{{"seed", "18446744073709551615"}} << "seed"
                                       << "null";
        QTest::newRow("seed not a number") << Entries{{"seed", "random"}} << "seed"
                                           << "null";
        QTest::newRow("steps") << Entries{{"steps", "+30"}} << "steps"
                               << "30";
        // "30.5" fails the integer parse, so steps is absent; the value is not rounded.
        QTest::newRow("steps real") << Entries{{"steps", "30.5"}} << "steps"
                                    << "null";
        QTest::newRow("cfg") << Entries{{"cfg", " 7.5 "}} << "cfg"
                             << "7.5";
        // cfg is stored as a double, so a whole value is written as 6.0.
        QTest::newRow("cfg_scale alias") << Entries{{"cfg_scale", "6"}} << "cfg"
                                         << "6.0";
        QTest::newRow("bad cfg does not fall back to cfg_scale")
            << Entries{{"cfg", "high"}, {"cfg_scale", "6"}} << "cfg"
            << "null";
        QTest::newRow("sampler_name alias") << Entries{{"sampler_name", "euler"}} << "sampler"
                                            << "\"euler\"";
        QTest::newRow("resolution") << Entries{{"width", "1024"}, {"height", "768"}} << "resolution"
                                    << "\"1024x768\"";
        QTest::newRow("resolution keeps the texts")
            << Entries{{"height", " 768"}, {"width", "1k"}} << "resolution"
            << "\"1kx 768\"";
        QTest::newRow("width only") << Entries{{"width", "1024"}} << "resolution"
                                    << "null";
    }
    void readsRowMetadataWithAliasesAndLenientNumbers() {
        QFETCH(Entries, entries);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The JSON form shows every field, absent ones as null.
        const Json fields = fromEntries(entries).toJson();
        // Both sides go through `dump()`, so the spacing in the expected text does not matter.
        // `at()` throws if a key is missing, which would fail the row.
        QCOMPARE(QString::fromStdString(fields.at(key.toStdString()).dump()),
                 QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // A default ItemMetadata has every field absent, and its JSON still lists all nine keys in a
    // fixed order.
    void jsonWritesAllNineKeysInOrder() {
        const Json empty = ItemMetadata().toJson();
        QStringList keys;
        for (const auto& [key, value] : empty.items()) {
            keys.append(QString::fromStdString(key));
            QVERIFY(value.is_null());
        }
        QCOMPARE(keys, QStringList({"prompt", "negativePrompt", "model", "loras", "seed", "steps",
                                    "cfg", "sampler", "resolution"}));
    }

    void jsonRoundTrip() {
        const ItemMetadata full(ItemMetadata::Fields{
            .prompt = "p",
            .negativePrompt = "n",
            .model = "m",
            .loras = QStringList{"a", "b"},
            .seed = std::numeric_limits<qint64>::min(),
            .steps = 30,
            .cfg = 0.1,
            .sampler = "s",
            .resolution = "1x2",
        });
        // The round trip goes through text. The seed is the most negative qint64, to show the full
        // signed range survives.
        const Json text = Json::parse(full.toJson().dump());
        QCOMPARE(ItemMetadata::fromJson(text).toJson(), full.toJson());
        QCOMPARE(*ItemMetadata::fromJson(text).seed(), std::numeric_limits<qint64>::min());
    }

    // A JSON integer is accepted for the real-valued cfg, and keys that are not given leave their
    // fields absent.
    void fromJsonReadsAnyNumberAsCfgAndToleratesMissingKeys() {
        const ItemMetadata metadata =
            ItemMetadata::fromJson(Json::parse(R"({"cfg": 7, "seed": 1})"));
        QCOMPARE(*metadata.cfg(), 7.0);
        QCOMPARE(*metadata.seed(), 1);
        QVERIFY(!metadata.prompt() && !metadata.loras() && !metadata.steps());
    }

    // Each field must have the matching JSON type. seed must be an integer that fits a qint64, so
    // 2^64 - 1 is rejected. A bool is not taken as a number, and the top level must be an object.
    void fromJsonFailsOnWrongTypes_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("prompt a number") << R"({"prompt": 1})";
        QTest::newRow("loras a text") << R"({"loras": "a,b"})";
        QTest::newRow("loras with a number") << R"({"loras": ["a", 1]})";
        QTest::newRow("seed a text") << R"({"seed": "1"})";
        QTest::newRow("seed a real") << R"({"seed": 1.5})";
        QTest::newRow("seed above 64 bits") << R"({"seed": 18446744073709551615})";
        QTest::newRow("steps a bool") << R"({"steps": true})";
        QTest::newRow("cfg a text") << R"({"cfg": "7"})";
        QTest::newRow("not an object") << R"([1])";
    }
    void fromJsonFailsOnWrongTypes() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError,
                                 ItemMetadata::fromJson(Json::parse(text.toStdString())));
    }

    // The search map holds only the fields that are set, in JSON key order, as text. An empty
    // model is kept because it is set. loras are joined with ", ", and cfg uses the shortest real
    // text, giving "7.0" here and "1e+21" below.
    void searchMapHoldsPresentFieldsInOrder() {
        const ItemMetadata metadata(ItemMetadata::Fields{
            .prompt = "castle",
            .model = "",
            .loras = QStringList{"a", "b c"},
            .seed = -5,
            .steps = 20,
            .cfg = 7.0,
            .resolution = "512x512",
        });
        const ItemMetadata::SearchMap expected{
            {"prompt", "castle"}, {"model", ""},  {"loras", "a, b c"},       {"seed", "-5"},
            {"steps", "20"},      {"cfg", "7.0"}, {"resolution", "512x512"},
        };
        QCOMPARE(metadata.toSearchMap(), expected);
        QVERIFY(ItemMetadata().toSearchMap().isEmpty());
        // cfg is the only field set, so its entry is at index 0.
        QCOMPARE(ItemMetadata(ItemMetadata::Fields{.cfg = 1e21}).toSearchMap().value(0).second,
                 "1e+21");
    }
};

QTEST_GUILESS_MAIN(ItemMetadataTest)
#include "test_item_metadata.moc"
