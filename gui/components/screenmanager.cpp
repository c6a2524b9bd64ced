#include "screenmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "propertydatabase.h"

ScreenManager *ScreenManager::m_pInstance = nullptr;

namespace {

const QString PropBegin = QStringLiteral("$prop(");
const QString PropEnd = QStringLiteral(")");

} // namespace

bool replace(QString &text, const QString &begin, const QString &end, QString (*value)(const QString &))
{
    // An empty opening mark would be found at every position.
    if (begin.isEmpty())
        return false;
    bool replaced = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(begin, from);
        if (start < 0)
            break;
        const qsizetype stop = text.indexOf(end, start + begin.size());
        if (stop < 0)
            break;
        const QString key = text.mid(start + begin.size(), stop - start - begin.size()).trimmed();
        const QString inserted = value(key);
        text.replace(start, stop + end.size() - start, inserted);
        from = start + inserted.size();
        replaced = true;
    }
    return replaced;
}

QString getPropertyValue(const QString &key)
{
    return PropertyDatabase::getInstance()->find(key).value;
}

ScreenManager::ScreenManager() : QObject(nullptr) {}

ScreenManager *ScreenManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScreenManager;
    return m_pInstance;
}

bool ScreenManager::replaceDB(QString &text)
{
    return replace(text, PropBegin, PropEnd, &getPropertyValue);
}

void ScreenManager::getParams(QString screenString, QString &name, QVariantMap &params)
{
    replaceDB(screenString);

    for (auto it = params.begin(); it != params.end(); ++it) {
        QString text = it.value().toString();
        if (replaceDB(text))
            it.value() = text;
    }

    const qsizetype brace = screenString.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
        name = screenString.left(brace);
        const QJsonDocument json = QJsonDocument::fromJson(screenString.mid(brace).toUtf8());
        if (json.isObject()) {
            const QVariantMap parsed = json.object().toVariantMap();
            for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
                params.insert(it.key(), it.value());
        }
    } else {
        const QUrl url = QUrl::fromEncoded(screenString.toUtf8());
        name = url.path();
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto &item : items)
            params.insert(item.first, item.second);
    }

    params.insert(QStringLiteral("screenname"), name);
}
