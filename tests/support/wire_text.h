#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>

namespace quovex::test {

// Wire messages written in protobuf text format, which keeps tables of
// requests and records readable ('single quotes' work for strings).
template <typename Message>
Message fromText(const QString& text) {
    Message message;
    if (!google::protobuf::TextFormat::ParseFromString(text.toStdString(), &message)) {
        qFatal("not a %s in text format: %s", Message::descriptor()->full_name().c_str(),
               qPrintable(text));
    }
    return message;
}

// Null when `actual` equals the message that `expectedText` describes (field
// presence included); otherwise what was there instead.
inline QString differenceFromText(const google::protobuf::Message& actual,
                                  const QString& expectedText) {
    const std::unique_ptr<google::protobuf::Message> expected(actual.New());
    if (!google::protobuf::TextFormat::ParseFromString(expectedText.toStdString(),
                                                       expected.get())) {
        return "unreadable expectation: " + expectedText;
    }
    if (google::protobuf::util::MessageDifferencer::Equals(actual, *expected)) {
        return {};
    }
    return "got: " + QString::fromStdString(actual.ShortDebugString());
}

}  // namespace quovex::test
