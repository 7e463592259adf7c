/*
 * Builds a deterministic ItemSearch answer for the benchmarks. sampleListing fills a
 * GetItemsResponse with itemCount records, each field derived from the record's index through
 * padded and small modulo cycles, so the same count and project always give the same bytes.
 */
#pragma once

#include <string>

#include "quovex.pb.h"

namespace quovex::bench {

// Zero-fills on the left up to width characters and never truncates: padded(7, 3) gives "007",
// while padded(1234, 2) stays "1234".
inline std::string padded(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > int(text.size()) ? width - text.size() : 0, '0') + text;
}

// An ItemSearch answer shaped like a real listing: nested spaces, a few
// metadata entries with a generation prompt, ISO times. Spread over seven
// projects with a few deprecated items, or all live in `project`.
inline quovex::GetItemsResponse sampleListing(int itemCount, const std::string& project = {}) {
    quovex::GetItemsResponse response;
    for (int i = 0; i < itemCount; ++i) {
        quovex::ItemResponse* item = response.add_items();
        const std::string name = "shot_" + padded(i, 5);
        // Every third index, starting at 0, is a video; the rest are images.
        const std::string kind = i % 3 == 0 ? "video" : "image";
        // Without a project, owners rotate over studio-0 to studio-6 by i % 7, so item 9 belongs
        // to studio-2.
        const std::string owner = project.empty() ? "studio-" + std::to_string(i % 7) : project;
        item->mutable_qref()->set_uri("qref://" + owner + "/episode_" + padded(i % 40, 2) +
                                      "/seq-" + padded(i % 300, 3) + "/" + name + "." + kind);
        item->set_name(name + "." + kind);
        item->set_item_name(name);
        item->set_kind(kind);
        // The day stays within 01 to 28 and the minute within 00 to 59, so every index yields a
        // well-formed time.
        item->set_created_at("2024-05-" + padded(1 + i % 28, 2) + "T10:" + padded(i % 60, 2) +
                             ":00.000Z");
        item->set_modified_at("2024-06-01T08:00:00.000Z");
        item->set_author("artist" + std::to_string(i % 25) + "@studio.example");
        auto addMetadata = [item](const std::string& key, const std::string& value) {
            quovex::ItemResponse::MetadataEntry* entry = item->add_metadata();
            entry->set_key(key);
            entry->set_value(value);
        };
        addMetadata("prompt", "A wide shot of a harbour at dusk, lanterns on the water, take " +
                                  std::to_string(i));
        addMetadata("model", "gen-" + std::to_string(i % 4));
        addMetadata("width", "1920");
        addMetadata("height", "1080");
        // Only without a project: every fiftieth index from 0 is deprecated, so 10000 items give
        // 200.
        item->set_deprecated(project.empty() && i % 50 == 0);
        item->set_username("artist" + std::to_string(i % 25));
    }
    // An empty cursor with total_count equal to itemCount makes the answer a single, complete
    // page.
    response.mutable_pagination()->set_next_cursor("");
    response.mutable_pagination()->set_total_count(itemCount);
    return response;
}

}  // namespace quovex::bench
