#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_asset_service.h"

namespace quovex::test {

// The items of one project as the fake asset service answers them: the
// project list, the item search, and each item's revisions and artifacts.
class ClipTenant {
  public:
    struct ArtifactSpec {
        std::string name;
        bool deprecated = false;
        std::optional<std::string> location;  // absent: "renders/<name>"
    };
    struct RevisionSpec {
        int number = 1;
        std::vector<ArtifactSpec> artifacts;
        bool deprecated = false;
        bool failArtifacts = false;  // GetArtifacts answers UNAVAILABLE
        std::string createdAt;       // "": none
    };
    struct ItemSpec {
        std::string name;
        std::vector<RevisionSpec> revisions;  // in the service's order
        std::string kind = "image";
        bool deprecated = false;
        std::string prompt;  // the item's metadata "prompt"; "": none
    };

    static constexpr const char* kProject = "demo";

    explicit ClipTenant(FakeAssetService& fake) : fake_(fake) {}

    // Installs the answers; the handlers read a snapshot, so calls already
    // running keep theirs. SetDeprecated of an item, revision or artifact qref changes
    // the snapshot, as the service would.
    void serve(std::vector<ItemSpec> items);

    // The GetArtifacts answer of the items last served, for tests that wrap it.
    FakeAssetService::Handler<quovex::GetArtifactsRequest> artifactsHandler() const {
        return artifacts_;
    }

    static std::string itemQref(const std::string& name, const std::string& kind = "image");
    static std::string revisionQref(const std::string& item, int number,
                                    const std::string& kind = "image");
    static std::string artifactQref(const std::string& item, int number,
                                    const std::string& artifact, const std::string& kind = "image");
    // A revision of `count` artifacts named "<prefix>-<i>.png".
    static RevisionSpec revision(int number, int count, const std::string& prefix = "");

  private:
    FakeAssetService& fake_;
    FakeAssetService::Handler<quovex::GetArtifactsRequest> artifacts_;
};

}  // namespace quovex::test
