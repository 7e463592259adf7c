/*
 * Builds the connection a client's calls share and the metadata each call starts with. The
 * constructor runs openChannel, which applies the TLS rule, configures malloc and creates the gRPC
 * channel, and then builds the stub over that channel. callOptions makes fresh metadata for every
 * call, and mergeOptions lays a caller's options over it.
 */
#include "sdk/src/base_client.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <cstdio>
#include <stdexcept>

#include "sdk/src/freed_memory.h"

namespace quovex::sdk {

namespace {

// Only "localhost" is matched without regard to case, so "LOCALHOST" counts as local but a
// bracketed "[::1]" does not.
bool isLocalHost(const QString& host) {
    return host.toLower() == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

// The value is trimmed and lower-cased, so " True " requires TLS; an empty value or any other
// value does not.
bool tlsRequired() {
    if (!qEnvironmentVariableIsSet("QUOVEX_REQUIRE_TLS")) {
        return false;
    }
    const QString value = qEnvironmentVariable("QUOVEX_REQUIRE_TLS").trimmed().toLower();
    return value == QLatin1String("1") || value == QLatin1String("true") ||
           value == QLatin1String("yes");
}

// Runs before the channel exists, so a refused client never creates one.
void enforceTlsRule(const QString& host, bool secure) {
    // A secure or local connection returns before the environment is read, so the variable never
    // affects those.
    if (secure || isLocalHost(host)) {
        return;
    }
    if (tlsRequired()) {
        throw std::invalid_argument(("TLS is required but connecting to " + host +
                                     " without TLS. Set secure: true or use "
                                     "QUOVEX_SERVER_USE_TLS=true.")
                                        .toStdString());
    }
    const QByteArray line = ("Warning: Connecting to " + host +
                             " without TLS. Credentials may be transmitted in plaintext. Set "
                             "secure: true for production.\n")
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

std::string channelTarget(const QString& host, int port) {
    // A host with a colon and no opening bracket is a bare IPv6 address and gets brackets so the
    // port stays separate: "::1" and 50051 give "[::1]:50051", "example.com" gives
    // "example.com:50051", and "[::1]" is left as it is.
    const bool bareIpv6 = host.contains(':') && !host.startsWith('[');
    const QString authority = bareIpv6 ? '[' + host + ']' : host;
    return (authority + ':' + QString::number(port)).toStdString();
}

std::shared_ptr<grpc::Channel> openChannel(const QString& host, int port, bool secure) {
    enforceTlsRule(host, secure);
    // Default options verify against the system's trust store, with no client
    // certificate and no authority override.
    const auto credentials = secure ? grpc::SslCredentials(grpc::SslCredentialsOptions())
                                    : grpc::InsecureChannelCredentials();
    detail::configureMalloc();
    grpc::ChannelArguments arguments;
    // A whole space is listed in one answer, far beyond the 4 MiB default.
    arguments.SetMaxReceiveMessageSize(-1);
    // Each client has connections of its own: one built to replace a broken
    // channel must not inherit that channel's connection from gRPC's
    // process-wide pool.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return grpc::CreateCustomChannel(channelTarget(host, port), credentials, arguments);
}

}  // namespace

// channel_ is declared before stub_, so stub_ is built over the channel that has already been
// opened; if enforceTlsRule throws, no member has been built.
QuovexClientBase::QuovexClientBase(const QString& host, int port, bool secure,
                                   std::optional<QString> tenantId, std::optional<QString> token,
                                   WallClock clock)
    : channel_(openChannel(host, port, secure)),
      stub_(channel_),
      token_(std::move(token)),
      tenantId_(std::move(tenantId)),
      clock_(std::move(clock)) {}

QuovexClientBase::~QuovexClientBase() = default;

CallOptions QuovexClientBase::callOptions() const {
    CallOptions options;
    options.metadata.emplace_back("x-correlation-id", generateCorrelationId(clock_));
    // An empty token or tenant id sends no header, the same as an absent one.
    if (token_ && !token_->isEmpty()) {
        options.metadata.emplace_back("authorization", ("Bearer " + *token_).toStdString());
    }
    if (tenantId_ && !tenantId_->isEmpty()) {
        options.metadata.emplace_back("x-tenant-id", tenantId_->toStdString());
    }
    return options;
}

CallOptions QuovexClientBase::mergeOptions(const CallOptions& options) const {
    // The defaults come first, so a caller's entry with the same key, such as "authorization",
    // replaces the default in place.
    return callOptions().mergedWith(options);
}

void QuovexClientBase::shutdown() {
    stub_.shutdown();
    channel_.reset();
}

}  // namespace quovex::sdk
