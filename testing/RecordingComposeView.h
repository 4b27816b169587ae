// The compose dialog without a window: it keeps the fields and the progress the presenter showed (and
// tells onProgress, when set, of each), and closing it asks the presenter, as the toolkit does.
#pragma once

#include <functional>
#include <vector>

#include "ui/presenters/NewMessagePresenter.h"
#include "ui/presenters/ThreadServerWait.h"

namespace juvtest {

class RecordingComposeView : public juv::NewMessageView {
public:
    void ShowFields(const juv::ComposeFields& shown) override { fields = shown; }
    void SetProgress(int position) override {
        progress.push_back(position);
        if (onProgress) onProgress(position);
    }
    void CloseWindow() override { closed = presenter->FormClose(); }
    juv::ServerWait& Waiting() override { return waiting; }

    juv::NewMessagePresenter* presenter = nullptr;
    juv::ComposeFields fields;
    std::vector<int> progress;
    std::function<void(int)> onProgress;
    bool closed = false;
    juv::ThreadServerWait waiting;
};

}  // namespace juvtest
