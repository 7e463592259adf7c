#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/social_account.h"
#include "app/services/oauth1_signature.h"
#include "app/services/x_api_config.h"
#include "app/services/x_http.h"
#include "platform/async/clock.h"

class QNetworkAccessManager;

namespace quovex::app {

// The outcome of a post.
class ShareResult {
  public:
    static ShareResult success(std::optional<QString> postUrl);
    static ShareResult failure(QString error);

    bool isSuccess() const { return success_; }
    const std::optional<QString>& postUrl() const { return postUrl_; }
    const std::optional<QString>& error() const { return error_; }
    // The post went out without the media it was asked to carry.
    bool mediaSkipped() const { return mediaSkipped_; }
    ShareResult withMediaSkipped(bool skipped) const;

    bool operator==(const ShareResult&) const = default;

  private:
    bool success_ = false;
    std::optional<QString> postUrl_;
    std::optional<QString> error_;
    bool mediaSkipped_ = false;
};

// How posts reach X; the defaults are the real ones.
struct XPostOptions {
    platform::Clock* clock = &platform::systemClock();
    OAuth1Signer::NonceSource nonces = {};
    OAuth1Signer::TimeSource seconds = {};
    std::chrono::milliseconds inactivityLimit = xhttp::DEFAULT_INACTIVITY_LIMIT;
    // Null: a manager of the call's own.
    QNetworkAccessManager* http = nullptr;
};

// Posts to X on behalf of a connected account, with one image or video
// uploaded first. Media is never read whole beyond its limit: the size is
// checked before reading, and videos go up one segment at a time.
class SocialSharingService {
  public:
    static constexpr qint64 MAX_IMAGE_BYTES = 5'242'880;
    static constexpr qint64 MAX_VIDEO_BYTES = 536'870'912;
    static constexpr qint64 SEGMENT_BYTES = 5'242'880;
    static constexpr int MAX_STATUS_CHECKS = 30;

    using Options = XPostOptions;

    // Never throws.
    static QCoro::Task<ShareResult> postToTwitter(XApiConfig config, QString accessToken,
                                                  std::optional<QString> accessTokenSecret,
                                                  std::optional<QString> mediaPath, QString text,
                                                  Options options = {});

    static bool isTokenExpired(const std::optional<SocialAccount>& account);
    // None for none or for a text that is not a readable account (logged).
    static std::optional<SocialAccount> parseAccountJson(const std::optional<QString>& json);

    static bool _isVideoFile(const QString& path);
    static QString _getMimeType(const QString& path);
};

}  // namespace quovex::app
