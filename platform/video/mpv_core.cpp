#include "platform/video/mpv_core.h"

#include <mpv/client.h>
#include <mpv/render.h>

namespace quovex::platform::detail {
namespace {

// FFmpeg checks nested protocols against the list too, so the web schemes
// bring the transports they are built on.
QByteArray ffmpegProtocolList(const QStringList& allowed) {
    QStringList protocols;
    for (const QString& scheme : allowed) {
        protocols << scheme.toLower();
        if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            protocols << QStringLiteral("tcp");
        } else if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            protocols << QStringLiteral("tls") << QStringLiteral("tcp");
        }
    }
    protocols.removeDuplicates();
    return protocols.join(QLatin1Char(',')).toUtf8();
}

void limitFfmpegProtocols(mpv_handle* handle, const QStringList& allowed) {
    QByteArray list = ffmpegProtocolList(allowed);
    char key[] = "protocol_whitelist";
    char* keys[] = {key};
    mpv_node value{};
    value.format = MPV_FORMAT_STRING;
    value.u.string = list.data();
    mpv_node_list entries{.num = 1, .values = &value, .keys = keys};
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &entries;
    mpv_set_option(handle, "stream-lavf-o", MPV_FORMAT_NODE, &map);
    mpv_set_option(handle, "demuxer-lavf-o", MPV_FORMAT_NODE, &map);
}

}  // namespace

QString mpvErrorText(int error) {
    return QString::fromUtf8(mpv_error_string(error));
}

mpv_render_context* createRenderContext(mpv_handle* handle, QString* error) {
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    const int status = mpv_render_context_create(&context, handle, params);
    if (status < 0) {
        *error =
            QStringLiteral("libmpv could not create a video output: %1").arg(mpvErrorText(status));
        return nullptr;
    }
    return context;
}

MpvCore startCore(const VideoPlayerOptions& options,
                  const std::optional<VideoOutputOptions>& output) {
    MpvCore core;
    mpv_handle* handle = mpv_create();
    if (handle == nullptr) {
        core.error = QStringLiteral("libmpv could not create a player");
        return core;
    }
    // Never a window of libmpv's own: without an output, frames are decoded
    // only for screenshots.
    mpv_set_option_string(handle, "vo", output ? "libmpv" : "null");
    if (output) {
        mpv_set_option_string(handle, "hwdec", hardwareDecoding(*output));
    }
    // Without a sound device libmpv would end an audio-only file with an
    // error; it plays on silently instead, as the video of other files does.
    mpv_set_option_string(handle, "audio-fallback-to-null", "yes");
    // At its end a file stays loaded, paused on its last frame, so that it can
    // be seeked and played again; libmpv would otherwise unload it.
    mpv_set_option_string(handle, "keep-open", "yes");
    if (!options.allowedProtocols.isEmpty()) {
        limitFfmpegProtocols(handle, options.allowedProtocols);
    }
    if (!options.engineScripts) {
        for (const char* option : {"ytdl", "load-scripts", "load-stats-overlay", "load-osd-console",
                                   "load-auto-profiles", "osc"}) {
            mpv_set_option_string(handle, option, "no");
        }
    }
    const int status = mpv_initialize(handle);
    if (status < 0) {
        mpv_terminate_destroy(handle);
        core.error =
            QStringLiteral("libmpv failed to start a player: %1").arg(mpvErrorText(status));
        return core;
    }
    if (output) {
        core.renderContext = createRenderContext(handle, &core.error);
        if (core.renderContext == nullptr) {
            mpv_terminate_destroy(handle);
            return core;
        }
    }
    core.handle = handle;
    return core;
}

}  // namespace quovex::platform::detail
