// Where the client connects for a discovery record's region.
#include <QtTest>

#include <optional>

#include "app/providers/grpc_endpoint.h"
#include "tests/support/discovery_fixtures.h"

using quovex::app::_resolveGrpcEndpointFromDiscovery;
using quovex::app::DiscoveryRecord;
using quovex::app::GrpcEndpoint;

// QTest data columns and QFETCH need every column type registered as a metatype; the authority
// column is std::optional<QString>, so it is declared here.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds a record from the fixture with its region replaced by code "eu" and the given server URL.
// A nullopt authority leaves grpc_authority out of the JSON altogether, which differs from the
// blank string of the "blank authority" row.
DiscoveryRecord recordWith(const QString& serverUrl, const std::optional<QString>& authority) {
    auto json = quovex::test::freshDiscoveryRecord(QStringLiteral("t"));
    json["region"] = {{"region_code", "eu"}, {"server_url", serverUrl.toStdString()}};
    if (authority) {
        json["region"]["grpc_authority"] = authority->toStdString();
    }
    return DiscoveryRecord::fromJson(json);
}

}  // namespace

class GrpcEndpointTest : public QObject {
    Q_OBJECT
  private slots:
    void resolve_data() {
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<std::optional<QString>>("authority");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        const std::optional<QString> none;
        const QString https = QStringLiteral("https://eu.example.com");
        const QString http = QStringLiteral("http://eu.example.com");
        auto add = [](const char* name, const QString& serverUrl,
                      const std::optional<QString>& authority, const char* host, int port,
                      bool tls) {
            QTest::newRow(name) << serverUrl << authority << QString::fromLatin1(host) << port
                                << tls;
        };
        // Without an authority, the host comes from the server URL. The port also comes from the
        // URL, or from its scheme when the URL names none: https gives 443 with TLS, http gives 80
        // without.
        add("https server, no port, no authority", https, none, "eu.example.com", 443, true);
        add("http server with its port", "http://eu.example.com:8080", none, "eu.example.com", 8080,
            false);
        add("http server without port", http, none, "eu.example.com", 80, false);
        add("port 0 counts as none", "http://eu.example.com:0", none, "eu.example.com", 80, false);
        add("host and port", https, "grpc.example.com:8443", "grpc.example.com", 8443, true);
        add("bare host", https, "grpc.example.com", "grpc.example.com", 443, true);
        add("bare host takes the server's port", "https://eu.example.com:9443", "grpc.example.com",
            "grpc.example.com", 9443, true);
        add("bare host over http", http, "grpc.example.com", "grpc.example.com", 80, false);
        // A port that does not parse is dropped, and the port falls back as for a bare host: 443
        // under the https server, 80 under the http one.
        add("port that is not a number, TLS", https, "grpc.example.com:abc", "grpc.example.com",
            443, true);
        add("port that is not a number, plain", http, "grpc.example.com:abc", "grpc.example.com",
            80, false);
        // An authority's own scheme can turn TLS on but not off: http here keeps the https
        // server's TLS, while the port 9000 comes from the authority.
        add("http authority keeps the server's TLS", https, "http://grpc.example.com:9000",
            "grpc.example.com", 9000, true);
        add("https authority turns TLS on", http, "https://grpc.example.com", "grpc.example.com",
            443, true);
        add("http authority without port", http, "http://grpc.example.com", "grpc.example.com", 80,
            false);
        add("authority with blanks around it", https, "  grpc.example.com:7000 ",
            "grpc.example.com", 7000, true);
        // An authority of blanks counts as none once trimmed, so host, port 8443 and TLS all come
        // from the server URL.
        add("blank authority uses the server URL", "https://eu.example.com:8443", "   ",
            "eu.example.com", 8443, true);
        add("upper-case scheme", "HTTPS://eu.example.com", none, "eu.example.com", 443, true);
        add("loopback service", "http://127.0.0.1:50051", "127.0.0.1:50051", "127.0.0.1", 50051,
            false);
    }

    void resolve() {
        QFETCH(QString, serverUrl);
        QFETCH(std::optional<QString>, authority);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        const GrpcEndpoint endpoint =
            _resolveGrpcEndpointFromDiscovery(recordWith(serverUrl, authority));
        QCOMPARE(endpoint.host, host);
        QCOMPARE(endpoint.port, port);
        QCOMPARE(endpoint.useTls, tls);
    }

    // The space inside the host makes the server URL unparsable. With no authority given, the
    // resolver throws std::invalid_argument.
    void aMalformedServerUrlWithoutAuthorityFails() {
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            _resolveGrpcEndpointFromDiscovery(recordWith("http://exa mple.com", std::nullopt)));
    }
};

QTEST_GUILESS_MAIN(GrpcEndpointTest)
#include "test_grpc_endpoint.moc"
