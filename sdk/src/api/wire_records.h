#pragma once

#include <google/protobuf/repeated_ptr_field.h>
#include <QString>

#include <iterator>
#include <vector>

#include "quovex.pb.h"

namespace quovex::sdk::detail {

// Moves the records out of a response that is about to be dropped.
template <typename Record>
std::vector<Record> takeRecords(google::protobuf::RepeatedPtrField<Record>* records) {
    return std::vector<Record>(std::make_move_iterator(records->begin()),
                               std::make_move_iterator(records->end()));
}

// Qrefs go out as given: the service is the judge of what it is sent.
inline void setQref(quovex::Qref* qref, const QString& uri) {
    qref->set_uri(uri.toStdString());
}

}  // namespace quovex::sdk::detail
