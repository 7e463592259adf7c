#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <stdexcept>

namespace quovex::app {

// A tenant discovery that failed: what() keeps the whole detail for the log,
// reason() says it in plain words for the user.
class DiscoveryFailure : public std::runtime_error {
  public:
    DiscoveryFailure(const QString& text, QString reason);
    const QString& reason() const { return reason_; }

  private:
    QString reason_;
};

namespace discovery_reason {

QString unreadable();
QString tooLarge();
QString timedOut();
// An answer with this status; `error` is what the transfer reported besides.
QString ofStatus(int status, QNetworkReply::NetworkError error);
// A request that ended without any answer.
QString ofTransport(QNetworkReply::NetworkError error);

}  // namespace discovery_reason

// The plain words of any failure met while discovering a tenant.
QString discoveryReason(const std::exception_ptr& failure);

}  // namespace quovex::app
