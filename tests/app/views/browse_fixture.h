#pragma once

#include <QComboBox>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

#include "tests/app/providers/service_answers.h"
#include "tests/app/providers/session_fixture.h"

namespace quovex::test {

// The session's providers over the fake service with a tree of spaces, for
// the views that choose what to browse. HOME is a fresh directory (the
// playlists file) while the fixture lives.
class BrowseFixture : public SessionFixture {
  public:
    BrowseFixture() : previousHome_(qgetenv("HOME")) {
        qputenv("HOME", home_.path().toUtf8());
        service.setResponse<quovex::GetProjectsRequest>(projectsNamed({"demo", "other"}));
        service.setHandler<quovex::GetChildSpacesRequest>(
            [tree = tree_](const quovex::GetChildSpacesRequest& request,
                           quovex::GetChildSpacesResponse* out) {
                std::lock_guard lock(tree->mutex);
                for (const std::string& path : tree->children[request.parent_path()]) {
                    quovex::SpaceResponse* space = out->add_spaces();
                    space->set_path(path);
                    space->set_name(path.substr(path.rfind('/') + 1));
                }
                return grpc::Status::OK;
            });
        service.setHandler<quovex::GetSpaceRequest>(
            [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
                const std::string& path = request.path_or_qref();
                out->set_path(path);
                out->set_name(path.substr(path.rfind('/') + 1));
                return grpc::Status::OK;
            });
    }
    ~BrowseFixture() {
        stop();
        qputenv("HOME", previousHome_);
    }

    // The spaces under `parent` ("/demo/A"), by name.
    void spaces(const std::string& parent, const QStringList& names) {
        std::lock_guard lock(tree_->mutex);
        auto& list = tree_->children[parent];
        list.clear();
        for (const QString& name : names) {
            list.push_back(parent + "/" + name.toStdString());
        }
    }
    // A chain of nested spaces below /demo, each with the next as its child.
    void chain(const QStringList& names) {
        std::string parent = "/demo";
        for (const QString& name : names) {
            spaces(parent, {name});
            parent += "/" + name.toStdString();
        }
    }

    void selectProject(const std::optional<QString>& name) {
        container().read(app::selectedProjectNameProvider.notifier()).setState(name);
    }
    void selectPath(const QStringList& path) {
        container().read(app::selectedSpacePathProvider.notifier()).setState(QStringList(path));
    }
    QStringList path() { return container().read(app::selectedSpacePathProvider); }

  private:
    struct Tree {
        std::mutex mutex;
        std::map<std::string, std::vector<std::string>> children;
    };
    std::shared_ptr<Tree> tree_ = std::make_shared<Tree>();
    QTemporaryDir home_;
    QByteArray previousHome_;
};

// The drop-downs shown inside `view`, left to right.
inline std::vector<QComboBox*> shownDropdowns(QWidget* view) {
    std::vector<QComboBox*> shown;
    for (QComboBox* combo : view->findChildren<QComboBox*>()) {
        if (combo->isVisibleTo(view)) {
            shown.push_back(combo);
        }
    }
    std::sort(shown.begin(), shown.end(), [view](QWidget* a, QWidget* b) {
        return a->mapTo(view, QPoint()).x() < b->mapTo(view, QPoint()).x();
    });
    return shown;
}

// What a drop-down shows: its chosen entry, or its hint.
inline QString shownText(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toString() : combo->placeholderText();
}

}  // namespace quovex::test
