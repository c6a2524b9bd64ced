#include "messagescreen.h"

#include <QStringList>

#include "screenmanager.h"

BaseScreen *MessageScreen::open(const QString &text, AM::IMPORTANCE importance, const QString &buttons,
                                const QVariantMap &params)
{
    QVariantMap all;
    all.insert(QStringLiteral("importance"), int(importance));
    all.insert(QStringLiteral("text"), text);
    all.insert(QStringLiteral("buttons"), buttons.split(QLatin1Char(','), Qt::KeepEmptyParts));
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        all.insert(it.key(), it.value());
    return ScreenManager::getInstance()->openScreen(QStringLiteral("MessageScreen"), all);
}

QString MessageScreen::plain(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('$'), QLatin1String("&#36;"));
    return escaped;
}
