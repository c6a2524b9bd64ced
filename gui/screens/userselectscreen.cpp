/*
 * Settles a user level in up to two steps, each a child screen whose end arrives in
 * screenChildClosed and is told apart by its "screenname". The selection opens first; a free level
 * is stored at once, a higher one leads to a password entry. The chosen record is not kept in a
 * member but travels through the keyboard screen as "recordUser" and comes back with the typed
 * text. The database is updated only here, after the choice has passed.
 */
#include "userselectscreen.h"

#include <QDebug>

#include "consolelogin.h"
#include "genericvaluerecord.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(UserSelectScreen)

namespace {

const QString LevelKey = QStringLiteral("gui/user_level");
const QString PasswordKey = QStringLiteral("gui/user_level_password");
// The service level's own password; the factory level's lets in too.
const QString ServicePasswordKey = QStringLiteral("gui/service_password");
const QString SelectScreen = QStringLiteral("GenericValueSelectScreen");
const QString KeyboardScreen = QStringLiteral("KeyboardInputScreen");
// The selection must not store the level itself, as that would bypass the password step. The value
// is the position in the list, so "TXT_USER_3" arrives as 2, which is what the level constants are
// compared with.
const char *const Selection = R"(GenericValueSelectScreen{"key":"gui/user_level",)"
                              R"("list":["TXT_USER_1","TXT_USER_2","TXT_USER_3","TXT_USER_4"],)"
                              R"("storeIndex":true,"buttons":["ButtonAbort","ButtonOk"],"doNotSaveToDatabase":true})";
// Service (2) and factory (3) change the scanner: each needs a password.
const int HighestFreeLevel = 1;
const int ServiceLevel = 2;

GenericValueRecord recordOf(const QVariant &value)
{
    // Demands the exact type, so a missing or foreign variant gives a default record instead of a
    // converted one.
    return value.canConvert<GenericValueRecord>() && value.metaType() == QMetaType::fromType<GenericValueRecord>()
               ? value.value<GenericValueRecord>()
               : GenericValueRecord();
}

} // namespace

UserSelectScreen::UserSelectScreen(QWidget *parent) : BaseScreen(parent) {}

QString UserSelectScreen::getScreenHeadline() const
{
    return QString();
}

void UserSelectScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QVariantMap copy = params;
    // Replaces any "record" the caller passed with the level now stored; the other parameters go
    // through unchanged.
    copy.insert(QStringLiteral("record"), QVariant::fromValue(PropertyDatabase::getInstance()->find(LevelKey)));
    openScreen(QString::fromLatin1(Selection), copy);
}

bool UserSelectScreen::passwordMatches(const QString &typed, const QString &stored)
{
    const std::string hash = stored.toStdString();
    // Checked first, so an empty or plain-text setting is refused and not compared. The warning
    // leaves the stored value out.
    if (!consolelogin::isPasswordHash(hash)) {
        qWarning() << "UserSelectScreen: a password setting holds no password hash; the level is refused";
        return false;
    }
    return consolelogin::checkPassword(typed.toStdString(), hash);
}

bool UserSelectScreen::levelPasswordMatches(int level, const QString &typed)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (level == ServiceLevel) {
        const QString service = db->find(ServicePasswordKey).value;
        // An unset service password is passed over without a warning, and the factory password
        // below then decides alone.
        if (!service.isEmpty() && passwordMatches(typed, service))
            return true;
    }
    return passwordMatches(typed, db->find(PasswordKey).value);
}

void UserSelectScreen::screenChildClosed(const QVariantMap &result)
{
    const QString name = result.value(QStringLiteral("screenname")).toString();
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (name == SelectScreen) {
        // Any other button ends the choice with the level unchanged and hands the selection's
        // result on.
        if (result.value(QStringLiteral("button")).toString() != QLatin1String("ButtonOk")) {
            closeScreen(result);
            return;
        }
        GenericValueRecord level = recordOf(result.value(QStringLiteral("record")));
        // "0" and "1" are stored right away, "2" and "3" go on to the password.
        if (level.value.toInt(nullptr, 10) <= HighestFreeLevel) {
            db->update(level);
            closeScreen(result);
            return;
        }
        GenericValueRecord password;
        password.announcement = ZQUi::Textstring;
        password.initAnnouncement();
        password.label = tr("Password");
        password.value.clear();
        // Marks the entry as secret; displayText, for one, masks such records.
        password.confidential = true;
        // The level is still unsaved here and depends on the keyboard screen handing "recordUser"
        // back.
        openScreen(KeyboardScreen, {{QStringLiteral("record"), QVariant::fromValue(password)},
                                    {QStringLiteral("recordUser"), QVariant::fromValue(level)}});
        return;
    }
    if (name != KeyboardScreen)
        return;
    if (!result.value(QStringLiteral("ok")).toBool()) {
        closeScreen();
        return;
    }
    const QString typed = recordOf(result.value(QStringLiteral("record"))).value;
    const GenericValueRecord level = recordOf(result.value(QStringLiteral("recordUser")));
    if (levelPasswordMatches(level.value.toInt(nullptr, 10), typed)) {
        db->update(level);
        closeScreen();
        return;
    }
    // Closes before the message opens, so that the message lies above the opener and not above
    // this screen.
    closeScreen();
    MessageScreen::open(tr("Password falsch!"), AM::IMPORTANCE(6), QStringLiteral(",,ButtonOk"));
}
