/*
 * Turns a tenant JSON document into a DemoTenant. parseTenant parses the text with a nesting
 * limit, then walks projects, spaces, items and edges through Reader, which type-checks each
 * member and builds error paths such as "items[2].revisions[0].artifacts[1]". Items hold
 * revisions, which hold artifacts, and each level derives its qref from its parent's. Artifact
 * locations that begin with a media marker are rebased onto MediaRoots. Errors come out as
 * TenantFileError, and loadTenantFile prefixes them with the file path.
 */
#include "tools/demo_service/tenant_file.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include "tools/demo_service/limited_json.h"

#include "sdk/src/qref.h"

namespace quovex::demo {

namespace {

using Json = nlohmann::ordered_json;

// The generator writes six levels; anything much deeper is not a tenant.
constexpr int kMaxDepth = 32;
// 2^30 = 1073741824 bytes, checked against the file size before anything is read into memory.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// Messages read like "items[1].revisions[0]: has no \"number\"".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw TenantFileError(where + ": " + what);
}

// Typed members of one object; `where` names it in errors.
class Reader {
  public:
    // Every Reader therefore wraps an object, so later lookups never need to recheck the type.
    Reader(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) {
            fail(where_, "not an object");
        }
    }

    // An absent or null member yields an empty string unless required, so "" and a missing key
    // read the same.
    std::string text(const char* key, bool required = false) const {
        const Json* value = find(key, required);
        if (!value) {
            return {};
        }
        if (!value->is_string()) {
            fail(where_ + "." + key, "not a string");
        }
        return value->get<std::string>();
    }
    // Absent or null reads as false; only a real JSON bool is accepted otherwise.
    bool flag(const char* key) const {
        const Json* value = find(key, false);
        if (value && !value->is_boolean()) {
            fail(where_ + "." + key, "not a bool");
        }
        return value && value->get<bool>();
    }
    int integer(const char* key) const {
        const Json* value = find(key, true);
        // Bounding the value to 0..1000000 guarantees that get<int> below cannot overflow. The
        // member is always required.
        if (!value->is_number_integer() || *value < 0 || *value > 1'000'000) {
            fail(where_ + "." + key, "not an integer from 0 to 1000000");
        }
        return value->get<int>();
    }
    const Json& array(const char* key) const {
        // A shared static empty array stands in for an absent member, so callers' loops simply run
        // zero times.
        static const Json empty = Json::array();
        const Json* value = find(key, false);
        if (!value) {
            return empty;
        }
        if (!value->is_array()) {
            fail(where_ + "." + key, "not an array");
        }
        return *value;
    }
    std::vector<std::string> texts(const char* key) const {
        std::vector<std::string> result;
        for (const Json& value : array(key)) {
            if (!value.is_string()) {
                fail(where_ + "." + key, "holds a value that is not a string");
            }
            result.push_back(value.get<std::string>());
        }
        return result;
    }
    // Map members in file order: calls add(key, value) for each.
    template <typename Add>
    void map(const char* key, Add add) const {
        // Because Json is ordered_json, items() yields members in the order the file lists them.
        const Json* value = find(key, false);
        if (!value) {
            return;
        }
        if (!value->is_object()) {
            fail(where_ + "." + key, "not an object");
        }
        for (const auto& [k, v] : value->items()) {
            if (!v.is_string()) {
                fail(where_ + "." + key + "." + k, "not a string");
            }
            add(k, v.get<std::string>());
        }
    }
    const std::string& where() const { return where_; }

  private:
    const Json* find(const char* key, bool required) const {
        const auto it = object_.find(key);
        // Null is treated exactly like a missing key.
        if (it == object_.end() || it->is_null()) {
            if (required) {
                fail(where_, std::string("has no \"") + key + "\"");
            }
            return nullptr;
        }
        return &*it;
    }

    // Held by reference: the parsed document must outlive the Reader, which holds for the
    // temporaries built while walking it.
    const Json& object_;
    std::string where_;
};

// Turns the SDK's validation error into a TenantFileError located at `where`.
void checkQref(const std::string& uri, const std::string& where) {
    try {
        sdk::validateQref(QString::fromStdString(uri));
    } catch (const sdk::QrefValidationError& error) {
        fail(where, error.message().toStdString());
    }
}

// Only a leading marker is replaced and no separator is added: "${MEDIA_DIR}/clips/a.mp4" with
// directory "/srv/media" becomes "/srv/media/clips/a.mp4". A marker anywhere else stays literal.
std::string withMedia(std::string location, const MediaRoots& media) {
    static const std::pair<std::string_view, std::string_view> kMarkers[] = {
        {"${MEDIA_URL}", "url"}, {"${MEDIA_DIR}", "dir"}};
    for (const auto& [marker, which] : kMarkers) {
        if (location.starts_with(marker)) {
            const QString& root = which == "url" ? media.url : media.directory;
            return root.toStdString() + location.substr(marker.size());
        }
    }
    return location;
}

template <typename Record>
void readMetadata(const Reader& reader, Record* record, const char* key = "metadata") {
    reader.map(key, [record](const std::string& k, const std::string& v) {
        auto* entry = record->add_metadata();
        entry->set_key(k);
        entry->set_value(v);
    });
}

quovex::ArtifactResponse readArtifact(const Reader& r, const std::string& revisionQref,
                                      const std::string& itemQref, const MediaRoots& media) {
    quovex::ArtifactResponse a;
    a.set_name(r.text("name", true));
    // The artifact qref is the revision qref plus "&a=<name>". Validating the whole result is what
    // rejects names that cannot appear in a qref.
    const std::string qref = revisionQref + "&a=" + a.name();
    checkQref(qref, r.where() + ".name");
    a.mutable_qref()->set_uri(qref);
    a.set_location(withMedia(r.text("location"), media));
    a.mutable_revision_qref()->set_uri(revisionQref);
    a.mutable_item_qref()->set_uri(itemQref);
    a.set_created_at(r.text("created_at"));
    a.set_modified_at(r.text("modified_at"));
    a.set_author(r.text("author"));
    readMetadata(r, &a);
    a.set_deprecated(r.flag("deprecated"));
    a.set_username(r.text("username"));
    return a;
}

TenantRevision readRevision(const Reader& r, const std::string& itemQref, const MediaRoots& media) {
    TenantRevision revision;
    auto& rec = revision.record;
    rec.set_number(r.integer("number"));
    // The revision qref is the item qref plus "?r=<number>", e.g. number 3 appends "?r=3".
    const std::string qref = itemQref + "?r=" + std::to_string(rec.number());
    rec.mutable_qref()->set_uri(qref);
    rec.mutable_item_qref()->set_uri(itemQref);
    for (const std::string& tag : r.texts("tags")) {
        rec.add_tags(tag);
    }
    readMetadata(r, &rec);
    rec.set_created_at(r.text("created_at"));
    rec.set_modified_at(r.text("modified_at"));
    rec.set_author(r.text("author"));
    rec.set_deprecated(r.flag("deprecated"));
    rec.set_published(r.flag("published"));
    rec.set_username(r.text("username"));
    // default_artifact stays unset when the member is absent or empty.
    if (const std::string chosen = r.text("default_artifact"); !chosen.empty()) {
        rec.set_default_artifact(chosen);
    }
    rec.set_name(r.text("name"));
    const Json& artifacts = r.array("artifacts");
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        revision.artifacts.push_back(
            readArtifact(Reader(artifacts[i], r.where() + ".artifacts[" + std::to_string(i) + "]"),
                         qref, itemQref, media));
    }
    return revision;
}

TenantItem readItem(const Reader& r, const MediaRoots& media) {
    TenantItem item;
    auto& rec = item.record;
    // The item qref is required and validated before it is parsed, because it seeds every revision
    // and artifact qref below.
    const std::string qref = r.text("qref", true);
    checkQref(qref, r.where() + ".qref");
    const sdk::Qref parsed(QString::fromStdString(qref));
    // Rejected when it carries a revision, or when its item form differs from the full uri, i.e.
    // it names something beyond an item.
    if (parsed.revision() || parsed.itemQref().uri() != parsed.uri()) {
        fail(r.where() + ".qref", "names more than an item: " + qref);
    }
    rec.mutable_qref()->set_uri(qref);
    rec.set_name(r.text("name"));
    rec.set_item_name(r.text("item_name"));
    rec.set_kind(r.text("kind"));
    rec.set_created_at(r.text("created_at"));
    rec.set_modified_at(r.text("modified_at"));
    rec.set_author(r.text("author"));
    readMetadata(r, &rec);
    rec.set_deprecated(r.flag("deprecated"));
    rec.set_username(r.text("username"));
    const Json& revisions = r.array("revisions");
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        item.revisions.push_back(
            readRevision(Reader(revisions[i], r.where() + ".revisions[" + std::to_string(i) + "]"),
                         qref, media));
    }
    return item;
}

// Calls read(reader) for each element of the array member `key`.
template <typename Read>
void forEach(const Reader& root, const char* key, Read read) {
    // Element paths start at the key ("spaces[3]") rather than at "tenant".
    const Json& list = root.array(key);
    for (std::size_t i = 0; i < list.size(); ++i) {
        read(Reader(list[i], std::string(key) + "[" + std::to_string(i) + "]"));
    }
}

}  // namespace

DemoTenant parseTenant(std::string_view text, const MediaRoots& media) {
    Json document;
    try {
        // The depth limit is passed to the parser, and its JsonInputError is rethrown as
        // TenantFileError.
        document = parseLimitedJson(text, kMaxDepth);
    } catch (const JsonInputError& error) {
        throw TenantFileError(error.what());
    }
    const Reader root(document, "tenant");
    DemoTenant tenant;
    // tenant_id is the only required top-level member. Every list may be absent.
    tenant.tenantId = root.text("tenant_id", true);
    tenant.tenantName = root.text("tenant_name");
    forEach(root, "projects", [&](const Reader& r) {
        auto& p = tenant.projects.emplace_back();
        p.set_project_id(r.text("project_id"));
        p.set_name(r.text("name", true));
        p.set_description(r.text("description"));
        p.set_created_at(r.text("created_at"));
        p.set_updated_at(r.text("updated_at"));
        p.set_deprecated(r.flag("deprecated"));
        p.set_allow_public(r.flag("allow_public"));
    });
    forEach(root, "spaces", [&](const Reader& r) {
        auto& s = tenant.spaces.emplace_back();
        s.set_path(r.text("path", true));
        s.set_created_at(r.text("created_at"));
        s.set_modified_at(r.text("modified_at"));
        s.set_author(r.text("author"));
        readMetadata(r, &s);
        s.set_username(r.text("username"));
        s.set_name(r.text("name"));
        s.set_type(r.text("type"));
    });
    forEach(root, "items", [&](const Reader& r) {
        try {
            // std::invalid_argument thrown by addItem is rethrown with this item's path.
            tenant.addItem(readItem(r, media));
        } catch (const std::invalid_argument& error) {
            fail(r.where(), error.what());
        }
    });
    forEach(root, "edges", [&](const Reader& r) {
        auto& e = tenant.edges.emplace_back();
        const std::string source = r.text("source", true);
        const std::string target = r.text("target", true);
        // Both ends must be valid qrefs and edge_type is required. Edges are stored in file order.
        checkQref(source, r.where() + ".source");
        checkQref(target, r.where() + ".target");
        e.mutable_source_qref()->set_uri(source);
        e.mutable_target_qref()->set_uri(target);
        e.set_edge_type(r.text("edge_type", true));
        readMetadata(r, &e);
        e.set_created_at(r.text("created_at"));
        e.set_author(r.text("author"));
        e.set_username(r.text("username"));
    });
    return tenant;
}

DemoTenant loadTenantFile(const QString& path, const MediaRoots& media) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TenantFileError(path.toStdString() + ": " + file.errorString().toStdString());
    }
    // Checked before readAll, so an oversized file is never loaded.
    if (file.size() > kMaxFileBytes) {
        throw TenantFileError(path.toStdString() + ": larger than 1 GiB");
    }
    const QByteArray bytes = file.readAll();
    try {
        return parseTenant(std::string_view(bytes.constData(), bytes.size()), media);
    } catch (const TenantFileError& error) {
        // Parse errors gain the path prefix, giving "path: items[0].qref: …".
        throw TenantFileError(path.toStdString() + ": " + error.what());
    }
}

}  // namespace quovex::demo
