// The add-account dialog without a window: the fields are what the user typed, the rest what the
// presenter showed; "generate a certificate" stays chosen.
#pragma once

#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/ThreadServerWait.h"

namespace juvtest {

class RecordingAddAccountView : public juv::AddAccountView {
public:
    juv::AccountFields Fields() const override { return fields; }
    void SetFields(const juv::AccountFields& value) override { fields = value; }
    void ShowTexts(const juv::AddAccountTexts& value) override { texts = value; }
    bool IsGenerateSelected() const override { return generate; }
    void SelectGenerate() override { generate = true; }
    void ShowSecondPage(bool shown) override { secondPage = shown; }
    void EnableFirstPageOK(bool enabled) override { firstPageOK = enabled; }
    bool IsEmailReadOnly() const override { return emailReadOnly; }
    void SetEmailReadOnly(bool readOnly) override { emailReadOnly = readOnly; }
    void CloseForm() override { ++closed; }
    juv::ServerWait& Waiting() override { return waiting; }

    juv::AccountFields fields;
    juv::AddAccountTexts texts;
    bool generate = true;
    bool secondPage = false;
    bool firstPageOK = true;
    bool emailReadOnly = false;
    int closed = 0;  // how many times the presenter closed the dialog
    juv::ThreadServerWait waiting;
};

}  // namespace juvtest
