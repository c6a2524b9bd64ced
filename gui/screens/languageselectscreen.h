// The language choice "LanguageSelectScreen": the selection screen preset on
// "UI/locale" with the languages of the property group "languages", one
// entry per key in key order: the value is the key without the group and
// without a sort prefix ("01_"), the text the property's value (the
// language's name, shown through the technical context), else the value.
// "ButtonOk" writes the chosen value to "UI/locale", after which the
// application switches the translations; "ButtonAbort" changes nothing. The
// headline stays empty.
//
// Event-loop thread only.
#pragma once

#include "genericvalueselectscreen.h"

class LanguageSelectScreen : public GenericValueSelectScreen {
    Q_OBJECT

public:
    explicit LanguageSelectScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    QString translateTextKey(const QString &key) override;
    QString getScreenHeadline() const override;

    // The entries of the group: text keys and values, in key order.
    static void languagesOf(const QString &group, QStringList &texts, QStringList &values);
};
