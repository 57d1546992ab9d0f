// The small modal dialog that asks for one value: a title, a prompt and the value's field.
#pragma once

#include "shell/gui/FormTemplate.h"

class CDialogInputText : public CFormTemplate {
public:
    // Takes the texts over (empty texts are kept as null).
    CDialogInputText(const CStrW& title, const CStrW& prompt, const CStrW& value, QWidget* parent);

    // Builds the dialog and runs it modally (through the modal-run hook): IDOK or IDCANCEL.
    // After IDOK value holds the text entered, null when the field was empty.
    int DoModal();

    BOOL OnInitDialog() override;

    CStrW title;
    CStrW prompt;
    CStrW value;

protected:
    void accept() override;

private:
    static const DialogTemplate kTemplate;
};
