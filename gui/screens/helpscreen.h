// The help of the screen from which the user pressed the help button: the
// opener passes its help key as the parameter "text"; the screen shows the
// key's translation in the help context ("TransHelp"; the key itself when
// there is none) in a scrollable read-only view below the info line, which
// ends the breadcrumb with "TXT_SCREENHEADLINE_HELP". OK closes it with an
// empty result, so the opener gets the help screen's own parameters back.
// The view is named after the key, so the self-tests find the shown help.
//
// Event-loop thread only.
#pragma once

#include "operativescreen.h"

class TextEditWidget;

class HelpScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit HelpScreen(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;

    // The text view; null before screenInit.
    TextEditWidget *textView() const { return m_text; }

protected slots:
    void on_ButtonOk_clicked();

private:
    TextEditWidget *m_text = nullptr;
};
