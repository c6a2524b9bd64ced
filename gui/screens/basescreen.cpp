#include "basescreen.h"

#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "statusbar.h"

namespace {

const QString Breadcrumb = QStringLiteral("breadcrumb");

} // namespace

BaseScreen::BaseScreen(QWidget *parent) : QWidget(parent), geometryManager(ScreenGeometryManager::getInstance())
{
    setFont(geometryManager->font());
    setupUi();
}

BaseScreen::~BaseScreen() = default;

void BaseScreen::setupUi()
{
    const ScreenGeometryManager &geo = *geometryManager;
    resize(geo(AREA_SCREEN).size());

    statusBar = new StatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setGeometry(geo(AREA_STATUSBAR));

    centralArea = new ContentRealm(this);
    centralArea->setObjectName(QStringLiteral("centralArea"));
    centralArea->setGeometry(geo(AREA_CONTENT));

    menuBar = new MenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(geo(AREA_MENUBAR));

    infoArea = new InfoField(this);
    infoArea->setObjectName(QStringLiteral("infoArea"));
    infoArea->setGeometry(geo(AREA_INFO));
}

QString BaseScreen::getScreenName() const
{
    return parameters.value(QStringLiteral("screenname")).toString();
}

void BaseScreen::setMarker(const QString &name, bool on)
{
    if (on)
        markers.insert(name, true);
    else
        markers.remove(name);
}

bool BaseScreen::isMarker(const QString &name) const
{
    return markers.value(name, false);
}

QString BaseScreen::getScreenHeadline() const
{
    return parameters.value(QStringLiteral("screenheadline")).toString();
}

QStringList BaseScreen::getBreadcrumb() const
{
    return QStringList();
}

void BaseScreen::screenInit(const QVariantMap &params)
{
    const QString list = params.value(QStringLiteral("screenmarkers")).toString();
    if (list.isEmpty())
        return;
    const QStringList names = list.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &name : names)
        if (!name.isEmpty())
            setMarker(name, true);
}

void BaseScreen::screenChildClosed(const QVariantMap &) {}

void BaseScreen::screenDeinit() {}

void BaseScreen::changeLanguage()
{
    const QString headline = getScreenHeadline();
    if (headline == Breadcrumb)
        infoArea->setBreadcrumb(getBreadcrumb());
    else
        infoArea->setText(headline);
}

void BaseScreen::changeUserLevel(int) {}
