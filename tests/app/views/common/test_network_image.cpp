// The shared image loader: http and local pictures, decode sizes, progress,
// sharing of running requests, the memory cache and its byte limit.
#include <QAbstractEventDispatcher>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>

#include "app/views/common/network_image.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"

using namespace quovex::app;
using quovex::test::waitUntil;
using Status = ImageRequest::Status;
using namespace std::chrono_literals;

namespace {

// Answers every request with an endless picture, as fast as the client takes
// it, and counts what it wrote; with `announce`, the head says 2 GB follow.
// Runs on a thread of its own, so that it writes at the client's pace
// whatever the speed of the thread that waits for the picture.
class EndlessPictureServer : public QTcpServer {
  public:
    explicit EndlessPictureServer(bool announce) : announce_(announce) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { start(socket); });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 bytes) {
                    written_ += bytes;
                    feed(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    closed_ = true;
                    socket->deleteLater();
                });
            }
        });
    }
    qint64 written() const { return written_; }
    bool closed() const { return closed_; }

  private:
    void start(QTcpSocket* socket) {
        if (started_ || !socket->readAll().contains("\r\n\r\n")) {
            return;
        }
        started_ = true;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
        if (announce_) {
            head += "Content-Length: 2147483648\r\n";
        }
        socket->write(head + "\r\n");
        feed(socket);
    }
    void feed(QTcpSocket* socket) {
        static const QByteArray chunk(1 << 20, 'x');
        if (started_ && socket->state() == QAbstractSocket::ConnectedState &&
            socket->bytesToWrite() < chunk.size()) {
            socket->write(chunk);
        }
    }

    bool announce_;
    bool started_ = false;
    std::atomic<bool> closed_ = false;
    std::atomic<qint64> written_ = 0;
};

// The server above on its thread, listening on loopback.
class EndlessPictureThread {
  public:
    explicit EndlessPictureThread(bool announce) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [this, announce] {
                server_ = new EndlessPictureServer(announce);
                server_->listen(QHostAddress::LocalHost);
                port_ = server_->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~EndlessPictureThread() {
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                delete server_;
                anchor_.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return port_; }
    const EndlessPictureServer& server() const { return *server_; }

  private:
    QThread thread_;
    // Lives on the server's thread: calls to it run there.
    QObject anchor_;
    EndlessPictureServer* server_ = nullptr;
    quint16 port_ = 0;
};

// While it lives, the thread that made it sleeps a while after every wake-up,
// as a busy or slow machine's UI thread does.
class SlowedThread {
  public:
    explicit SlowedThread(std::chrono::milliseconds pause) {
        connection_ =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                             [pause] { QThread::msleep(pause.count()); });
    }
    ~SlowedThread() { QObject::disconnect(connection_); }

  private:
    QMetaObject::Connection connection_;
};

}  // namespace

class NetworkImageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    quovex::test::LoopbackFileServer server_;

    QString served(const QString& name) const { return server_.urlFor(name).toString(); }

    static bool settled(const std::shared_ptr<ImageRequest>& request) {
        return waitUntil([&] { return request->status() != Status::loading; });
    }

  private slots:
    void initTestCase() {
        QVERIFY(server_.listen());
        QVERIFY(quovex::test::writePicture(dir_.filePath("wide.png"), Qt::blue, {300, 200}));
        QVERIFY(quovex::test::writePicture(dir_.filePath("big.png"), Qt::red, {1200, 1200}));
        QFile text(dir_.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        server_.addFile("wide.png", dir_.filePath("wide.png"), "image/png");
        server_.addFile("big.png", dir_.filePath("big.png"), "image/png");
        server_.addFile("notes.txt", dir_.filePath("notes.txt"), "image/png");
        server_.addFile("clip.mp4", dir_.filePath("big.png"), "video/mp4");
    }

    void init() {
        // A reply stopped on the way (a video, the cap, a cancel) is not read once closed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("device not open")));
        ImageLoader::instance().clearForTesting();
        ImageLoader::instance().setMemoryLimitBytes(256LL * 1024 * 1024);
    }

    void decodesAtTheDecodeSize_data() {
        QTest::addColumn<bool>("http");
        QTest::addColumn<DecodeSize>("decodeSize");
        QTest::addColumn<QSize>("size");
        QTest::newRow("http, own size") << true << DecodeSize() << QSize(300, 200);
        QTest::newRow("http, 64: shorter side 64") << true << DecodeSize(64) << QSize(96, 64);
        QTest::newRow("file, 128") << false << DecodeSize(128) << QSize(192, 128);
        QTest::newRow("never scaled up") << false << DecodeSize(512) << QSize(300, 200);
        // Covering a box: scaled to its height, then the middle of its width.
        QTest::newRow("http, covering 100 x 80")
            << true << DecodeSize::cover({100, 80}) << QSize(100, 80);
        QTest::newRow("file, covering a larger box")
            << false << DecodeSize::cover({400, 150}) << QSize(400, 150);
    }
    void decodesAtTheDecodeSize() {
        QFETCH(bool, http);
        QFETCH(DecodeSize, decodeSize);
        QFETCH(QSize, size);
        const QString source = http ? served("wide.png") : dir_.filePath("wide.png");
        auto request = ImageLoader::instance().load(source, decodeSize);
        QVERIFY(settled(request));
        QCOMPARE(request->status(), Status::ready);
        QCOMPARE(request->image().size(), size);
        QCOMPARE(request->image().pixelColor(size.width() / 2, size.height() / 2),
                 QColor(Qt::blue));
    }

    void reportsProgressAndSharesARunningRequest() {
        const int before = server_.requestCount();
        auto first = ImageLoader::instance().load(served("big.png"));
        auto second = ImageLoader::instance().load(served("big.png"));
        QCOMPARE(first.get(), second.get());
        std::optional<double> lastProgress;
        connect(first.get(), &ImageRequest::changed, this, [&] {
            if (first->progress()) {
                lastProgress = first->progress();
            }
        });
        QVERIFY(settled(first));
        QCOMPARE(first->status(), Status::ready);
        QCOMPARE(server_.requestCount(), before + 1);
        QVERIFY(lastProgress);
        QCOMPARE(*lastProgress, 1.0);
    }

    void answersFromMemoryOnceDecoded() {
        auto first = ImageLoader::instance().load(served("wide.png"), 64);
        QVERIFY(settled(first));
        const int requests = server_.requestCount();
        auto again = ImageLoader::instance().load(served("wide.png"), 64);
        QCOMPARE(again->status(), Status::ready);
        QCOMPARE(again->image().size(), QSize(96, 64));
        QCOMPARE(server_.requestCount(), requests);
        // Another decode size is another picture.
        auto other = ImageLoader::instance().load(served("wide.png"), 128);
        QCOMPARE(other->status(), Status::loading);
    }

    void memoryStaysWithinItsByteLimit() {
        // One 1200 x 1200 picture is 5.76 MB; the limit holds one of them.
        ImageLoader::instance().setMemoryLimitBytes(7'000'000);
        auto red = ImageLoader::instance().load(dir_.filePath("big.png"));
        QVERIFY(settled(red));
        auto blue = ImageLoader::instance().load(dir_.filePath("wide.png"));
        QVERIFY(settled(blue));
        QVERIFY(ImageLoader::instance().memoryBytes() <= 7'000'000);
        auto redAgain = ImageLoader::instance().load(dir_.filePath("big.png"), 600);
        QVERIFY(settled(redAgain));
        QVERIFY(ImageLoader::instance().memoryBytes() <= 7'000'000);
        QCOMPARE(ImageLoader::instance().load(dir_.filePath("wide.png"))->status(), Status::ready);
        QCOMPARE(ImageLoader::instance().load(dir_.filePath("big.png"))->status(), Status::loading);
    }

    // The cap ends the transfer, not only the wait: what the server could
    // write stays near the cap (it wrote 10 times as much while the loader
    // read on into an aborted reply), also while the thread that asked for
    // the picture is slow to handle its events. The limits leave room for
    // the read-ahead and what the sockets of loopback hold.
    void anOversizedPictureStopsTheTransferAtTheCap_data() {
        QTest::addColumn<bool>("announce");
        QTest::addColumn<bool>("slowed");
        QTest::newRow("2 GB announced") << true << false;
        QTest::newRow("no length, endless") << false << false;
        QTest::newRow("2 GB announced, UI thread slowed") << true << true;
        QTest::newRow("no length, UI thread slowed") << false << true;
    }
    void anOversizedPictureStopsTheTransferAtTheCap() {
        QFETCH(bool, announce);
        QFETCH(bool, slowed);
        EndlessPictureThread endless(announce);
        QVERIFY(endless.port() != 0);
        std::optional<SlowedThread> slow;
        if (slowed) {
            slow.emplace(20ms);
        }
        auto request = ImageLoader::instance().load(
            QStringLiteral("http://127.0.0.1:%1/huge.png").arg(endless.port()), 64);
        QVERIFY(waitUntil([&] { return request->status() != Status::loading; }, 120s));
        QCOMPARE(request->status(), Status::failed);
        QVERIFY(waitUntil([&] { return endless.server().closed(); }, 120s));
        slow.reset();
        // The cap (64 MiB) with the read-ahead and what loopback's sockets
        // hold. An announced size past the cap aborts at the headers, which
        // mostly stops far sooner, but how soon is up to Qt's network thread:
        // what holds at any speed is the cap, for both kinds of answer.
        const qint64 limit = 96LL << 20;
        QVERIFY2(endless.server().written() < limit,
                 qPrintable(QString::number(endless.server().written())));
    }

    void failures_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("served");
        QTest::newRow("404") << QStringLiteral("missing.png") << true;
        QTest::newRow("not a picture") << QStringLiteral("notes.txt") << true;
        QTest::newRow("a video") << QStringLiteral("clip.mp4") << true;
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/quovex/a.png") << false;
        QTest::newRow("not a URL") << QStringLiteral("http//broken") << false;
    }
    void failures() {
        QFETCH(QString, source);
        QFETCH(bool, served);
        auto request = ImageLoader::instance().load(served ? this->served(source) : source, 64);
        QVERIFY(settled(request));
        QCOMPARE(request->status(), Status::failed);
        QVERIFY(request->image().isNull());
    }
};

QTEST_MAIN(NetworkImageTest)
#include "test_network_image.moc"
