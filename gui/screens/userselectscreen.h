// The user level choice, registered as "UserSelectScreen": opens the value
// selection of "gui/user_level" with the four levels at once and closes as
// soon as the choice is settled. Levels 0 and 1 are stored at once; level
// 3 only after the keyboard entry matches the setting
// "gui/user_level_password", and level 2 (service) only after it matches
// "gui/service_password" or that of level 3; each a salted hash in the form
//     pbkdf2-sha256$<iterations>$<salt, hexadecimal>$<key, hexadecimal>
// (made by vroconsolepass). An empty or malformed stored value never
// matches. A wrong password is answered with "Password falsch!" above the
// screen that opened the choice. The typed password is neither stored,
// logged nor handed on.
//
// Event-loop thread only.
#pragma once

#include "basescreen.h"

class UserSelectScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit UserSelectScreen(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Whether the typed password matches the stored hash.
    static bool passwordMatches(const QString &typed, const QString &stored);
    // The typed password lets in to the level (2 or 3).
    static bool levelPasswordMatches(int level, const QString &typed);
};
