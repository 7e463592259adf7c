/*
 * Pins the generated quovex protobuf schema to fixed tables and checks how its wire bytes decode.
 * kFields gives every field as message, number, lowerCamelCase name and type text, and kMessages
 * lists the top-level messages. The tests look each one up in the generated descriptor pool
 * through messageNamed and render types with typeText, requiring every row to match and no message
 * to hold fields beyond its rows. Other tests cover the EdgeDirection enum, the start_position
 * oneof and the twelve service methods, and parse hand-written byte strings to check default
 * values, field presence and the order of repeated entries.
 */
#include <google/protobuf/descriptor.h>
#include <QtTest>

#include <string>

#include "quovex.pb.h"

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;

namespace {

struct FieldRow {
    // Message name without the quovex package prefix, which messageNamed adds.
    const char* message;
    // Declared field number; fieldMatchesTable looks the field up by it.
    int number;
    const char* name;  // the field's lowerCamelCase name
    const char* type;  // scalar, message or enum name; "repeated X"; "map XEntry"
};

// The schema's tables, row for row.
const FieldRow kFields[] = {
    {"Qref", 1, "uri", "string"},
    {"QrefRequest", 1, "qref", "Qref"},
    {"StatusResponse", 1, "success", "bool"},
    {"StatusResponse", 2, "message", "string"},
    {"PaginationRequest", 1, "pageSize", "int32"},
    {"PaginationRequest", 2, "cursor", "string"},
    {"PaginationResponse", 1, "nextCursor", "string"},
    {"PaginationResponse", 2, "hasMore", "bool"},
    {"PaginationResponse", 3, "totalCount", "int32"},
    {"GetProjectsResponse", 1, "projects", "repeated ProjectResponse"},
    {"ProjectResponse", 1, "projectId", "string"},
    {"ProjectResponse", 2, "name", "string"},
    {"ProjectResponse", 3, "description", "string"},
    {"ProjectResponse", 4, "createdAt", "string"},
    {"ProjectResponse", 5, "updatedAt", "string"},
    {"ProjectResponse", 6, "deprecated", "bool"},
    {"ProjectResponse", 7, "allowPublic", "bool"},
    {"GetSpaceRequest", 1, "pathOrQref", "string"},
    {"SpaceResponse", 1, "path", "string"},
    {"SpaceResponse", 2, "createdAt", "string"},
    {"SpaceResponse", 3, "modifiedAt", "string"},
    {"SpaceResponse", 4, "author", "string"},
    {"SpaceResponse", 5, "metadata", "map MetadataEntry"},
    {"SpaceResponse", 6, "username", "string"},
    {"SpaceResponse", 7, "name", "string"},
    {"SpaceResponse", 8, "type", "string"},
    {"GetChildSpacesRequest", 1, "parentPath", "string"},
    {"GetChildSpacesRequest", 2, "recursive", "bool"},
    {"GetChildSpacesRequest", 3, "pagination", "PaginationRequest"},
    {"GetChildSpacesResponse", 1, "spaces", "repeated SpaceResponse"},
    {"GetChildSpacesResponse", 2, "pagination", "PaginationResponse"},
    {"ItemSearchRequest", 1, "contextFilter", "string"},
    {"ItemSearchRequest", 2, "itemNameFilter", "string"},
    {"ItemSearchRequest", 3, "kindFilter", "string"},
    {"ItemSearchRequest", 4, "pagination", "PaginationRequest"},
    {"ItemSearchRequest", 5, "includeDeprecated", "bool"},
    {"GetItemsResponse", 1, "items", "repeated ItemResponse"},
    {"GetItemsResponse", 2, "pagination", "PaginationResponse"},
    {"ItemResponse", 1, "qref", "Qref"},
    {"ItemResponse", 2, "name", "string"},
    {"ItemResponse", 3, "itemName", "string"},
    {"ItemResponse", 4, "kind", "string"},
    {"ItemResponse", 5, "createdAt", "string"},
    {"ItemResponse", 6, "modifiedAt", "string"},
    {"ItemResponse", 7, "author", "string"},
    {"ItemResponse", 8, "metadata", "map MetadataEntry"},
    {"ItemResponse", 9, "deprecated", "bool"},
    {"ItemResponse", 10, "username", "string"},
    {"DeleteItemRequest", 1, "qref", "Qref"},
    {"DeleteItemRequest", 2, "force", "bool"},
    {"SetDeprecatedRequest", 1, "qref", "Qref"},
    {"SetDeprecatedRequest", 2, "deprecated", "bool"},
    {"GetRevisionsRequest", 1, "itemQref", "Qref"},
    {"GetRevisionsRequest", 2, "pagination", "PaginationRequest"},
    {"GetRevisionsResponse", 1, "revisions", "repeated RevisionResponse"},
    {"GetRevisionsResponse", 2, "pagination", "PaginationResponse"},
    {"RevisionResponse", 1, "qref", "Qref"},
    {"RevisionResponse", 2, "itemQref", "Qref"},
    {"RevisionResponse", 3, "number", "int32"},
    {"RevisionResponse", 4, "tags", "repeated string"},
    {"RevisionResponse", 5, "metadata", "map MetadataEntry"},
    {"RevisionResponse", 6, "createdAt", "string"},
    {"RevisionResponse", 7, "modifiedAt", "string"},
    {"RevisionResponse", 8, "author", "string"},
    {"RevisionResponse", 9, "deprecated", "bool"},
    {"RevisionResponse", 10, "published", "bool"},
    {"RevisionResponse", 11, "latest", "bool"},
    {"RevisionResponse", 12, "username", "string"},
    {"RevisionResponse", 13, "defaultArtifact", "string"},
    {"RevisionResponse", 14, "name", "string"},
    {"DeleteRevisionRequest", 1, "qref", "Qref"},
    {"DeleteRevisionRequest", 2, "force", "bool"},
    {"GetArtifactsRequest", 1, "revisionQref", "Qref"},
    {"GetArtifactsResponse", 1, "artifacts", "repeated ArtifactResponse"},
    {"ArtifactResponse", 1, "qref", "Qref"},
    {"ArtifactResponse", 2, "location", "string"},
    {"ArtifactResponse", 3, "revisionQref", "Qref"},
    {"ArtifactResponse", 4, "itemQref", "Qref"},
    {"ArtifactResponse", 5, "createdAt", "string"},
    {"ArtifactResponse", 6, "modifiedAt", "string"},
    {"ArtifactResponse", 7, "author", "string"},
    {"ArtifactResponse", 8, "metadata", "map MetadataEntry"},
    {"ArtifactResponse", 9, "deprecated", "bool"},
    {"ArtifactResponse", 10, "username", "string"},
    {"ArtifactResponse", 11, "name", "string"},
    {"GetEdgesRequest", 1, "qref", "Qref"},
    {"GetEdgesRequest", 2, "edgeTypeFilter", "string"},
    {"GetEdgesRequest", 3, "direction", "EdgeDirection"},
    {"GetEdgesRequest", 4, "pagination", "PaginationRequest"},
    {"GetEdgesResponse", 1, "edges", "repeated Edge"},
    {"GetEdgesResponse", 2, "revisionQrefs", "repeated Qref"},
    {"GetEdgesResponse", 3, "pagination", "PaginationResponse"},
    {"Edge", 1, "sourceQref", "Qref"},
    {"Edge", 2, "targetQref", "Qref"},
    {"Edge", 3, "edgeType", "string"},
    {"Edge", 4, "metadata", "map MetadataEntry"},
    {"Edge", 5, "createdAt", "string"},
    {"Edge", 6, "author", "string"},
    {"Edge", 7, "username", "string"},
    {"EventStreamRequest", 1, "routingKeyFilter", "string"},
    {"EventStreamRequest", 2, "qrefFilter", "string"},
    {"EventStreamRequest", 3, "cursor", "string"},
    {"EventStreamRequest", 4, "consumerGroup", "string"},
    {"EventStreamRequest", 5, "fromLatest", "bool"},
    {"EventStreamRequest", 6, "fromCursor", "string"},
    {"EventStreamRequest", 7, "fromTimestamp", "string"},
    {"EventStreamRequest", 8, "fromBeginning", "bool"},
    {"Event", 1, "routingKey", "string"},
    {"Event", 2, "qref", "Qref"},
    {"Event", 3, "timestamp", "string"},
    {"Event", 4, "author", "string"},
    {"Event", 5, "tenantId", "string"},
    {"Event", 6, "details", "map DetailsEntry"},
    {"Event", 7, "username", "string"},
    {"Event", 8, "cursor", "string"},
};

// Names all 29 top-level messages. A message with no fields, such as GetProjectsRequest, is listed
// here but has no rows in kFields, so its expected field count is zero; nested entry types are not
// listed.
const char* const kMessages[] = {
    "Qref",
    "QrefRequest",
    "StatusResponse",
    "PaginationRequest",
    "PaginationResponse",
    "GetProjectsRequest",
    "GetProjectsResponse",
    "ProjectResponse",
    "GetSpaceRequest",
    "SpaceResponse",
    "GetChildSpacesRequest",
    "GetChildSpacesResponse",
    "ItemSearchRequest",
    "GetItemsResponse",
    "ItemResponse",
    "DeleteItemRequest",
    "SetDeprecatedRequest",
    "GetRevisionsRequest",
    "GetRevisionsResponse",
    "RevisionResponse",
    "DeleteRevisionRequest",
    "GetArtifactsRequest",
    "GetArtifactsResponse",
    "ArtifactResponse",
    "GetEdgesRequest",
    "GetEdgesResponse",
    "Edge",
    "EventStreamRequest",
    "Event",
};

// Looks a name up in the generated pool under the quovex package, e.g. Edge as quovex.Edge, and
// returns null for an unknown name; fileHoldsTheMessagesAndTheEnum and fieldMatchesTable check
// that with QVERIFY.
const Descriptor* messageNamed(const QString& name) {
    return DescriptorPool::generated_pool()->FindMessageTypeByName("quovex." + name.toStdString());
}

// A repeated key/value entry nested in its message reads as the map the
// tables speak of.
QString typeText(const FieldDescriptor* field) {
    // A repeated field whose message type is declared inside the same message is the key/value
    // entry pattern. For example ItemResponse.metadata, a repeated MetadataEntry nested in
    // ItemResponse, gives map MetadataEntry, while GetItemsResponse.items, whose ItemResponse is
    // top-level, falls through to repeated ItemResponse.
    if (field->is_repeated() && field->message_type() &&
        field->message_type()->containing_type() == field->containing_type()) {
        return "map " + QString::fromStdString(field->message_type()->name());
    }
    QString base;
    // Message and enum fields take their type's short name, such as Qref or EdgeDirection, without
    // the package.
    if (field->message_type()) {
        base = QString::fromStdString(field->message_type()->name());
    } else if (field->enum_type()) {
        base = QString::fromStdString(field->enum_type()->name());
    } else {
        // Scalar fields use protobuf's lowercase type name, such as string, int32 or bool, the
        // same spelling the table uses.
        base = QString::fromLatin1(field->type_name());
    }
    // Repeated scalars and messages get the repeated prefix; for example RevisionResponse.tags
    // gives repeated string.
    return field->is_repeated() ? "repeated " + base : base;
}

// Parses fixture bytes into the given message type. A failed parse calls qFatal and aborts the
// whole run, so a broken fixture cannot pass quietly as a default message.
template <typename Message>
Message parse(const std::string& bytes) {
    Message message;
    if (!message.ParseFromString(bytes)) {
        qFatal("wire bytes did not parse");
    }
    return message;
}

}  // namespace

class WireSchemaTest : public QObject {
    Q_OBJECT

  private slots:
    // Checks the generated file as a whole: package quovex, exactly 29 top-level messages, each
    // listed name found in the same file as Qref, and one enum with values numbered 0 to 2.
    // message_type_count counts only top-level messages, so nested entry types do not raise it.
    void fileHoldsTheMessagesAndTheEnum() {
        const auto* file = quovex::Qref::descriptor()->file();
        QCOMPARE(QString::fromStdString(file->package()), QStringLiteral("quovex"));
        QCOMPARE(file->message_type_count(), 29);
        for (const char* name : kMessages) {
            QVERIFY2(messageNamed(name), name);
            QCOMPARE(messageNamed(name)->file(), file);
        }
        QCOMPARE(file->enum_type_count(), 1);
        const auto* direction = file->FindEnumTypeByName("EdgeDirection");
        QVERIFY(direction);
        QCOMPARE(direction->value_count(), 3);
        // OUTGOING has number 0, so it is the value an unset direction reads as.
        QCOMPARE(QString::fromStdString(direction->FindValueByNumber(0)->name()), "OUTGOING");
        QCOMPARE(QString::fromStdString(direction->FindValueByNumber(1)->name()), "INCOMING");
        QCOMPARE(QString::fromStdString(direction->FindValueByNumber(2)->name()), "BOTH");
    }

    // Counts each message's rows in kFields and requires the descriptor to have exactly that many
    // fields. Together with fieldMatchesTable, which finds each row's field, this means the tables
    // name every field, no more and no fewer; for example Qref has one row and must have one
    // field.
    void messagesHaveNoFieldsBeyondTheTables() {
        for (const char* name : kMessages) {
            int expected = 0;
            for (const FieldRow& row : kFields) {
                expected += QString(row.message) == name ? 1 : 0;
            }
            QVERIFY2(messageNamed(name)->field_count() == expected, name);
        }
    }

    // One data row per table entry, tagged message.field such as ItemResponse.metadata, so a
    // failure names the field.
    void fieldMatchesTable_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        for (const FieldRow& row : kFields) {
            QTest::addRow("%s.%s", row.message, row.name)
                << QString(row.message) << row.number << QString(row.name) << QString(row.type);
        }
    }

    // Finds the field by number, then compares its JSON name and its type text. Protobuf derives
    // the JSON name in lowerCamelCase, so context_filter becomes contextFilter.
    void fieldMatchesTable() {
        QFETCH(QString, message);
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(QString, type);
        const Descriptor* descriptor = messageNamed(message);
        QVERIFY(descriptor);
        const FieldDescriptor* field = descriptor->FindFieldByNumber(number);
        QVERIFY(field);
        QCOMPARE(QString::fromStdString(field->json_name()), name);
        QCOMPARE(typeText(field), type);
        // A map entry must have exactly two fields, key numbered 1 and value numbered 2, both
        // strings.
        if (type.startsWith("map ")) {
            const Descriptor* entry = field->message_type();
            QCOMPARE(entry->field_count(), 2);
            QCOMPARE(QString::fromStdString(entry->FindFieldByNumber(1)->name()), "key");
            QCOMPARE(entry->FindFieldByNumber(1)->type(), FieldDescriptor::TYPE_STRING);
            QCOMPARE(QString::fromStdString(entry->FindFieldByNumber(2)->name()), "value");
            QCOMPARE(entry->FindFieldByNumber(2)->type(), FieldDescriptor::TYPE_STRING);
        }
    }

    // real_oneof_decl_count leaves out the synthetic oneofs protobuf makes for proto3 optional
    // fields, so exactly one declared oneof must exist, named start_position and holding fields 5
    // to 8.
    void startPositionIsOneOfFieldsFiveToEight() {
        const Descriptor* request = quovex::EventStreamRequest::descriptor();
        QCOMPARE(request->real_oneof_decl_count(), 1);
        const auto* oneof = request->oneof_decl(0);
        QCOMPARE(QString::fromStdString(oneof->name()), "start_position");
        QCOMPARE(oneof->field_count(), 4);
        for (int number = 5; number <= 8; ++number) {
            QCOMPARE(request->FindFieldByNumber(number)->real_containing_oneof(), oneof);
        }

        // Setting from_cursor after from_latest clears from_latest, because members of a oneof
        // replace one another; the case then reports kFromCursor.
        quovex::EventStreamRequest message;
        message.set_from_latest(true);
        message.set_from_cursor("c1");
        QVERIFY(!message.has_from_latest());
        QCOMPARE(message.start_position_case(), quovex::EventStreamRequest::kFromCursor);
    }

    // Each row's tag is the method name, which the test passes to FindMethodByName; only
    // EventStream streams its responses.
    void serviceHasTheTwelveMethods_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("GetProjects") << "GetProjectsRequest"
                                     << "GetProjectsResponse" << false;
        QTest::newRow("GetSpace") << "GetSpaceRequest"
                                  << "SpaceResponse" << false;
        QTest::newRow("GetChildSpaces") << "GetChildSpacesRequest"
                                        << "GetChildSpacesResponse" << false;
        QTest::newRow("ItemSearch") << "ItemSearchRequest"
                                    << "GetItemsResponse" << false;
        QTest::newRow("GetRevisions") << "GetRevisionsRequest"
                                      << "GetRevisionsResponse" << false;
        QTest::newRow("GetRevision") << "QrefRequest"
                                     << "RevisionResponse" << false;
        QTest::newRow("GetArtifacts") << "GetArtifactsRequest"
                                      << "GetArtifactsResponse" << false;
        QTest::newRow("GetEdges") << "GetEdgesRequest"
                                  << "GetEdgesResponse" << false;
        QTest::newRow("SetDeprecated") << "SetDeprecatedRequest"
                                       << "StatusResponse" << false;
        QTest::newRow("DeleteItem") << "DeleteItemRequest"
                                    << "StatusResponse" << false;
        QTest::newRow("DeleteRevision") << "DeleteRevisionRequest"
                                        << "StatusResponse" << false;
        QTest::newRow("EventStream") << "EventStreamRequest"
                                     << "Event" << true;
    }

    void serviceHasTheTwelveMethods() {
        QFETCH(QString, request);
        QFETCH(QString, response);
        QFETCH(bool, streaming);
        const auto* service =
            DescriptorPool::generated_pool()->FindServiceByName("quovex.QuovexService");
        QVERIFY(service);
        // Rechecked on every row; with twelve rows each finding its method, the service must have
        // exactly these methods.
        QCOMPARE(service->method_count(), 12);
        const auto* method = service->FindMethodByName(QTest::currentDataTag());
        QVERIFY(method);
        QCOMPARE(QString::fromStdString(method->input_type()->name()), request);
        QCOMPARE(QString::fromStdString(method->output_type()->name()), response);
        // No method streams from the client side.
        QCOMPARE(method->client_streaming(), false);
        QCOMPARE(method->server_streaming(), streaming);
    }

    // Fields missing from the wire read as defaults: the absent qref as an empty message with an
    // empty uri, metadata as no entries, deprecated as false.
    void absentFieldsReadAsZeroValues() {
        // Only field 2 (name) on the wire.
        const auto item = parse<quovex::ItemResponse>(std::string("\x12\x01x", 3));
        QCOMPARE(item.qref().uri(), std::string());
        QCOMPARE(item.metadata_size(), 0);
        QCOMPARE(item.deprecated(), false);

        // Empty bytes are a valid GetEdgesRequest; the unset direction reads as value 0, OUTGOING.
        const auto request = parse<quovex::GetEdgesRequest>(std::string());
        QCOMPARE(request.direction(), quovex::OUTGOING);
    }

    // The rows tell an absent pagination from a present but empty one. Both read next_cursor as
    // empty and total_count as 0; only has_pagination differs.
    void paginationPresence_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("nextCursor");
        QTest::addColumn<int>("totalCount");
        QTest::newRow("absent") << QByteArray() << false << "" << 0;
        QTest::newRow("present, empty") << QByteArray("\x12\x00", 2) << true << "" << 0;
        // nextCursor "n1", totalCount 7
        QTest::newRow("present") << QByteArray("\x12\x06\x0a\x02n1\x18\x07", 8) << true << "n1"
                                 << 7;
    }

    void paginationPresence() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, present);
        QFETCH(QString, nextCursor);
        QFETCH(int, totalCount);
        // pagination() on an absent field returns the default instance, so its fields read as the
        // empty values the absent row expects.
        const auto response = parse<quovex::GetItemsResponse>(wire.toStdString());
        QCOMPARE(response.has_pagination(), present);
        QCOMPARE(QString::fromStdString(response.pagination().next_cursor()), nextCursor);
        QCOMPARE(response.pagination().total_count(), totalCount);
    }

    // item_qref keeps presence the same way: a present qref with an empty uri reads as present,
    // unlike an absent one.
    void itemQrefPresence_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("uri");
        QTest::newRow("absent") << QByteArray("\x12\x01l", 3) << false << "";
        QTest::newRow("present, empty uri") << QByteArray("\x22\x00", 2) << true << "";
        QTest::newRow("present") << QByteArray("\x22\x05\x0a\x03q:x", 7) << true << "q:x";
    }

    void itemQrefPresence() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, present);
        QFETCH(QString, uri);
        const auto artifact = parse<quovex::ArtifactResponse>(wire.toStdString());
        QCOMPARE(artifact.has_item_qref(), present);
        QCOMPARE(QString::fromStdString(artifact.item_qref().uri()), uri);
    }

    // default_artifact is a string with explicit presence, so an empty string present on the wire
    // is told apart from no field at all.
    void defaultArtifactPresence_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("absent") << QByteArray() << false << "";
        QTest::newRow("present, empty") << QByteArray("\x6a\x00", 2) << true << "";
        QTest::newRow("present") << QByteArray(
                                        "\x6a\x03"
                                        "a.p",
                                        5)
                                 << true << "a.p";
    }

    void defaultArtifactPresence() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, present);
        QFETCH(QString, value);
        const auto revision = parse<quovex::RevisionResponse>(wire.toStdString());
        QCOMPARE(revision.has_default_artifact(), present);
        QCOMPARE(QString::fromStdString(revision.default_artifact()), value);
    }

    // metadata is read as repeated entries, not as a map. The duplicate key z is kept twice and
    // the order z, a, z stays as on the wire, giving three entries where a map would merge them
    // into two.
    void repeatedValuesKeepWireOrder() {
        // tags "b", "a"; then map entries z=1, a=2, z=3 as a map<string, string> encodes them.
        const std::string wire(
            "\x22\x01"
            "b"
            "\x22\x01"
            "a"
            "\x2a\x06\x0a\x01z\x12\x01"
            "1"
            "\x2a\x06\x0a\x01"
            "a"
            "\x12\x01"
            "2"
            "\x2a\x06\x0a\x01z\x12\x01"
            "3",
            30);
        const auto revision = parse<quovex::RevisionResponse>(wire);
        QCOMPARE(revision.tags_size(), 2);
        QCOMPARE(revision.tags(0), std::string("b"));
        QCOMPARE(revision.tags(1), std::string("a"));
        QCOMPARE(revision.metadata_size(), 3);
        QCOMPARE(revision.metadata(0).key() + revision.metadata(0).value(), std::string("z1"));
        QCOMPARE(revision.metadata(1).key() + revision.metadata(1).value(), std::string("a2"));
        QCOMPARE(revision.metadata(2).key() + revision.metadata(2).value(), std::string("z3"));
    }
};

// Generates a main that runs WireSchemaTest under a QCoreApplication.
QTEST_GUILESS_MAIN(WireSchemaTest)
#include "test_wire_schema.moc"
