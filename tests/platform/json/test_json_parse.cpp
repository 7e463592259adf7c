// The depth-limited decoding of outside JSON.
#include <QtTest>

#include "platform/json/json_parse.h"
#include "tests/support/deep_json.h"

using namespace quovex::platform;
using quovex::test::nestedArrays;

namespace {

// Depth 3 gives {"a":{"a":{"a":1}}}: each level opens one object and is closed by one brace.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text += std::string(std::size_t(depth), '}');
    return text;
}

}  // namespace

class JsonParseTest : public QObject {
    Q_OBJECT
  private slots:
    void nestingUpToTheLimitParses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("depth");
        // Arrays and objects nested exactly MAX_JSON_DEPTH deep must still parse.
        QTest::newRow("arrays") << nestedArrays(MAX_JSON_DEPTH) << MAX_JSON_DEPTH;
        QTest::newRow("objects") << QByteArray::fromStdString(nestedObjects(MAX_JSON_DEPTH))
                                 << MAX_JSON_DEPTH;
        // Brackets inside strings are text, escaped quotes included.
        QTest::newRow("brackets in strings")
            << QByteArray("[\"" + QByteArray(1000, '[') + "\\\"" + QByteArray(1000, '{') + "\"]")
            << 1;
    }
    void nestingUpToTheLimitParses() {
        QFETCH(QByteArray, text);
        QFETCH(int, depth);
        nlohmann::ordered_json value = parseJson(bytesOf(text));
        int levels = 0;
        const nlohmann::ordered_json* inner = &value;
        // Follows the first element down, counting containers. It stops at an empty container or
        // one whose first element is a string, as in the brackets row.
        while (inner->is_array() || inner->is_object()) {
            ++levels;
            if (inner->empty() || inner->front().is_string()) {
                break;
            }
            inner = &inner->front();
        }
        QCOMPARE(levels, depth);
        // The non-throwing variant accepts the same text.
        QVERIFY(!parseJsonOrDiscarded(bytesOf(text)).is_discarded());
    }

    void deeperNestingIsADecodingFailure_data() {
        QTest::addColumn<QByteArray>("text");
        // One level over the limit already fails.
        QTest::newRow("one level too deep") << nestedArrays(MAX_JSON_DEPTH + 1);
        QTest::newRow("hostile arrays") << nestedArrays();
        QTest::newRow("hostile objects")
            << QByteArray::fromStdString(nestedObjects(quovex::test::HOSTILE_JSON_DEPTH));
        // Only opening brackets: the depth check fires before the missing closing brackets would
        // be noticed.
        QTest::newRow("unclosed") << QByteArray(quovex::test::HOSTILE_JSON_DEPTH, '[');
    }
    void deeperNestingIsADecodingFailure() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(JsonDepthError, parseJson(bytesOf(text)));
        // The non-throwing variant reports the same text as discarded instead of throwing.
        QVERIFY(parseJsonOrDiscarded<nlohmann::json>(bytesOf(text)).is_discarded());
    }

    void textThatIsNotJsonFailsAsTheLibraryDoes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("truncated") << QByteArray("{\"a\": [1, 2");
        QTest::newRow("bad UTF-8") << QByteArray("[\"\xC3\x28\"]");
        QTest::newRow("empty") << QByteArray();
    }
    void textThatIsNotJsonFailsAsTheLibraryDoes() {
        QFETCH(QByteArray, text);
        // Text that is not JSON throws the library's parse_error rather than JsonDepthError.
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::parse_error, parseJson(bytesOf(text)));
        QVERIFY(parseJsonOrDiscarded(bytesOf(text)).is_discarded());
    }

    void failureTextsNameThePositionNotTheText() {
        try {
            // The input breaks off inside a string, so the library's error would sit next to this
            // text.
            parseJson(std::string_view("{\"token\": \"SECRETVALUE"));
            QFAIL("parsed");
        } catch (const std::exception& error) {
            const QString text = QString::fromStdString(jsonFailureText(error));
            QVERIFY2(text.startsWith("JSON parse error at byte "), qPrintable(text));
            // The failure text gives only the byte position and never quotes the input.
            QVERIFY(!text.contains("SECRETVALUE"));
        }
        // Exceptions that do not come from JSON parsing keep their own text unchanged.
        const std::runtime_error other("no such key");
        QCOMPARE(QString::fromStdString(jsonFailureText(other)), QString("no such key"));
    }
};

QTEST_GUILESS_MAIN(JsonParseTest)
#include "test_json_parse.moc"
