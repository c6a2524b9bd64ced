/*
 * Gathers the numbered settings keys into one record per number and appends the named records to
 * the list behind getAllWorkflowDefs. Each key fills one part of its record, so the keys may come
 * in any order.
 */
#include "scannerworkflowmanager.h"

#include <QPixmap>

#include <map>

#include "numberedkey.h"
#include "propertydatabase.h"

ScannerWorkflowManager *ScannerWorkflowManager::m_pInstance = nullptr;

ScannerWorkflowManager::ScannerWorkflowManager() : database(PropertyDatabase::getInstance()) {}

ScannerWorkflowManager *ScannerWorkflowManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScannerWorkflowManager;
    return m_pInstance;
}

bool ScannerWorkflowManager::loadWorkflows()
{
    // The map sorts by number, not by text: Name_2 comes before Name_10, and -1 before both.
    std::map<int, WorkflowDef> entries;
    const QStringList keys = database->allKeys(QStringLiteral("Workflows"));
    for (const QString &key : keys) {
        QString field;
        int n = 0;
        // "Workflows/Text_3" gives the field "Workflows/Text" and n = 3.
        if (!splitNumberedKey(key, field, n))
            continue;
        const QString value = database->find(key).value;
        if (field == QLatin1String("Workflows/Name"))
            entries[n].name = value;
        else if (field == QLatin1String("Workflows/Icon"))
            entries[n].icon.addPixmap(QPixmap(value), QIcon::Normal, QIcon::Off);
        else if (field == QLatin1String("Workflows/IconPressed"))
            entries[n].icon.addPixmap(QPixmap(value), QIcon::Active, QIcon::Off);
        else if (field == QLatin1String("Workflows/Text"))
            entries[n].text = value;
    }
    workflowDefs.reserve(workflowDefs.size() + int(entries.size()));
    for (const auto &entry : entries) {
        // A number with only an icon or a text still has a record, which is dropped here.
        if (!entry.second.name.isEmpty())
            workflowDefs.append(entry.second);
    }
    return true;
}
