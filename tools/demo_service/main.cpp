// quovex-demo-service: the asset service, its media and its control plane on
// loopback, answering from a sample tenant file (see generate_tenant.py).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "tools/demo_service/demo_asset_service.h"
#include "tools/demo_service/demo_control_plane.h"
#include "tools/demo_service/media_file_server.h"
#include "tools/demo_service/tenant_file.h"

using namespace quovex::demo;

namespace {

// Prints the reason after the program name on stderr and returns exit status 1, which main returns
// as its own.
int failWith(const QString& reason) {
    std::fprintf(stderr, "quovex-demo-service: %s\n", qPrintable(reason));
    return 1;
}

// toUInt clears *ok for text that is not an unsigned number, and values above 65535 are refused as
// well, so any port the caller accepts survives the cast unchanged.
quint16 portOption(const QCommandLineParser& parser, const QString& name, bool* ok) {
    const uint value = parser.value(name).toUInt(ok);
    *ok = *ok && value <= 65535;
    return static_cast<quint16>(value);
}

}  // namespace

// The steps run in a fixed order. The media server listens first because the tenant is loaded with
// its base URL. The asset service then hands its port to the control plane. The ready file is
// written only after all three listen.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovex-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Serves a sample tenant as quovex.QuovexService on 127.0.0.1, with its media over HTTP "
        "and a control plane for the public discovery.");
    parser.addHelpOption();
    parser.addOptions({
        {"tenant", "The tenant file (JSON).", "file"},
        {"media-dir", "The media directory (default: \"media\" beside the tenant file).", "dir"},
        {"grpc-port", "Port of the asset service (0: any free one).", "port", "0"},
        {"media-port", "Port of the media server (0: any free one).", "port", "0"},
        {"control-plane-port", "Port of the control plane (0: any free one).", "port", "0"},
        {"live", "Add a revision every few seconds and announce it on the event streams."},
        {"live-interval", "Seconds between two live revisions.", "seconds", "4"},
        {"ready-file", "Written with the endpoints (JSON) once everything listens.", "file"},
        {"signed-in-email",
         "Answer the signed-in discovery of this account of the identity emulator.", "email"},
        {"log-calls", "Write each call to stderr with how it names its caller (never a token)."},
        {"identity-project", "The identity emulator's project (the ID tokens' audience).",
         "project", "demo-quovex"},
    });
    parser.process(app);

    if (!parser.isSet("tenant")) {
        return failWith("--tenant is required");
    }
    // Each option has its own flag, so one check below can refuse any bad value with a single
    // message.
    bool grpcOk = false;
    bool mediaOk = false;
    bool controlOk = false;
    bool intervalOk = false;
    const quint16 grpcPort = portOption(parser, "grpc-port", &grpcOk);
    const quint16 mediaPort = portOption(parser, "media-port", &mediaOk);
    const quint16 controlPort = portOption(parser, "control-plane-port", &controlOk);
    const double interval = parser.value("live-interval").toDouble(&intervalOk);
    // A zero or negative interval is refused here, before a timer could be started with it.
    if (!grpcOk || !mediaOk || !controlOk || !intervalOk || interval <= 0) {
        return failWith("ports are 0 to 65535 and the live interval is a positive number");
    }

    const QString tenantPath = parser.value("tenant");
    // Without --media-dir, a tenant file at /data/t.json serves media from /data/media.
    const QString mediaDir = parser.isSet("media-dir")
                                 ? parser.value("media-dir")
                                 : QFileInfo(tenantPath).absolutePath() + QStringLiteral("/media");

    MediaFileServer media(mediaDir);
    if (!media.listen(mediaPort)) {
        return failWith(QStringLiteral("the media server cannot listen on port %1").arg(mediaPort));
    }

    // Held by pointer so it can be built inside the try block, where loading or starting may
    // throw, and still be used after it by the control plane, the timer and the ready file.
    std::unique_ptr<DemoAssetService> service;
    try {
        // Loading gets the media base URL and directory, which is why the media server must
        // already be listening.
        DemoTenant tenant = loadTenantFile(tenantPath, {media.baseUrl(), mediaDir});
        service = std::make_unique<DemoAssetService>(std::move(tenant), grpcPort);
        if (parser.isSet("log-calls")) {
            service->logCalls();
        }
    } catch (const std::exception& error) {
        return failWith(QString::fromStdString(error.what()));
    }

    // The control plane is given the port as the running service reports it, not the option value,
    // so a --grpc-port of 0 is not passed on.
    const QString tenantId = QString::fromStdString(service->tenantId());
    DemoControlPlane controlPlane(tenantId, QString::fromStdString(service->tenantName()),
                                  service->port());
    if (parser.isSet("signed-in-email")) {
        controlPlane.allowSignedIn(parser.value("signed-in-email"),
                                   parser.value("identity-project"));
    }
    // A failure here returns before the live timer or the ready file exist.
    if (!controlPlane.listen(controlPort)) {
        return failWith(
            QStringLiteral("the control plane cannot listen on port %1").arg(controlPort));
    }

    QTimer live;
    if (parser.isSet("live")) {
        // The lambda captures service by reference. service is declared before the timer, so it is
        // destroyed after it and outlives every timeout.
        QObject::connect(&live, &QTimer::timeout, [&service] {
            service->addLiveRevision(
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString());
        });
        // Seconds become milliseconds: the default 4 gives 4000, and the cast drops any fraction
        // of a millisecond.
        live.start(static_cast<int>(interval * 1000));
    }

    const nlohmann::ordered_json endpoints = {
        {"tenant_id", tenantId.toStdString()},
        {"grpc_endpoint", "127.0.0.1:" + std::to_string(service->port())},
        {"media_url", media.baseUrl().toStdString()},
        {"control_plane_url", controlPlane.baseUrl().toStdString()},
    };
    if (parser.isSet("ready-file")) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
        // never sees a half-written ready file.
        QSaveFile ready(parser.value("ready-file"));
        if (!ready.open(QIODevice::WriteOnly) ||
            ready.write(QByteArray::fromStdString(endpoints.dump(2) + "\n")) < 0 ||
            !ready.commit()) {
            return failWith(QStringLiteral("cannot write %1").arg(parser.value("ready-file")));
        }
    }
    // The summary goes to stdout and is flushed at once, so a parent reading a pipe gets it before
    // the event loop takes over.
    std::printf(
        "quovex-demo-service: tenant %s\n  asset service  127.0.0.1:%d\n  media          %s\n"
        "  control plane  %s%s\n",
        qPrintable(tenantId), service->port(), qPrintable(media.baseUrl()),
        qPrintable(controlPlane.baseUrl()), parser.isSet("live") ? "\n  live feed on" : "");
    std::fflush(stdout);
    // From here the event loop serves all three listeners and the live timer until the application
    // quits.
    return app.exec();
}
