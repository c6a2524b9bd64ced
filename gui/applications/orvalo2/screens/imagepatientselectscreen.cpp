/*
 * Shows one row per patient and hands that patient's images to the image processor.
 * m_patientGroups is the shared state: its sorted key order gives the row texts, and a clicked row
 * is looked up by its index in the same order. When the processor closes, the opened group is
 * taken out and refilled from the returned images, and the rows are rebuilt if their texts
 * changed.
 */
#include "imagepatientselectscreen.h"

#include <QButtonGroup>
#include <QPushButton>

#include "contentrealm.h"
#include "menubar.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ImagePatientSelectScreen)

namespace {

const QString Processor = QStringLiteral("ImageProcessorScreen");

// A missing parameter or one of another type gives an empty list, which is handled like having no
// images.
QList<ImageData> imagesOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QList<ImageData>>() ? value.value<QList<ImageData>>()
                                                                       : QList<ImageData>();
}

} // namespace

ImagePatientSelectScreen::ImagePatientSelectScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ImagePatientSelectScreen"));
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString())};
    menuBar->setButtons(entries);
    m_scrollList = new ScrollList(centralArea);
}

QString ImagePatientSelectScreen::getInfoText() const
{
    return QStringLiteral("TXT_INFO_SDCARD_MANAGEMENT");
}

QString ImagePatientSelectScreen::imageData2Key(const ImageData &data)
{
    QStringList parts;
    // Empty parts leave no stray separator: last name "A", no first name and id "12" give "A, 12".
    // Images with equal keys land in the same group.
    for (const ImageDataValue *v : {&data.patientLastName, &data.patientFirstName, &data.patientId}) {
        const QString text = v->getRecord().value;
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.isEmpty() ? QStringLiteral("?") : parts.join(QStringLiteral(", "));
}

QStringList ImagePatientSelectScreen::getTextList() const
{
    QStringList texts;
    for (auto it = m_patientGroups.cbegin(); it != m_patientGroups.cend(); ++it)
        texts.append(QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value().size()));
    return texts;
}

void ImagePatientSelectScreen::addToGroups(const QList<ImageData> &images)
{
    // Indexing the map creates the group at a patient's first image; later ones are appended in
    // list order.
    for (const ImageData &image : images)
        m_patientGroups[imageData2Key(image)].append(image);
}

void ImagePatientSelectScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    m_images = imagesOf(params.value(QStringLiteral("imagelist")));
    if (m_images.isEmpty()) {
        replaceScreen(QStringLiteral("MessageScreen"),
                      {{QStringLiteral("text"), tr("Keine Bilder vorhanden!")},
                       {QStringLiteral("importance"), 6},
                       {QStringLiteral("buttons"), QStringList{QString(), QString(), QStringLiteral("ButtonOk")}}});
        return;
    }
    addToGroups(m_images);
    init();
    // Connected here and not in init, which runs again after changes: a second connection would
    // deliver each click twice.
    connect(m_scrollList, &ScrollList::buttonClicked, this, &ImagePatientSelectScreen::buttonClicked);
}

void ImagePatientSelectScreen::init()
{
    // The group only carries the buttons: the list takes them over.
    QButtonGroup group;
    const QStringList texts = getTextList();
    // The index serves as object name and button id and follows the key order that buttonClicked
    // relies on.
    for (int i = 0; i < texts.size(); ++i) {
        // A patient's "&" is no shortcut mark.
        auto *button = new QPushButton(QString(texts[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setObjectName(QStringLiteral("ix%1").arg(i));
        group.addButton(button, i);
    }
    m_scrollList->setItems(&group);
}

void ImagePatientSelectScreen::buttonClicked(int row)
{
    // The row is checked against the current groups, so an index outside them opens nothing.
    const QStringList keys = m_patientGroups.keys();
    if (row < 0 || row >= keys.size())
        return;
    // Kept until the processor closes, since screenChildClosed needs it to find the group to
    // replace.
    m_openedKey = keys[row];
    openScreen(Processor, {{QStringLiteral("imagelist"), QVariant::fromValue(m_patientGroups.value(m_openedKey))},
                           {QStringLiteral("key"), m_openedKey}});
}

void ImagePatientSelectScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() != Processor)
        return;
    const QStringList before = getTextList();
    // The key as it was passed: the returned "key" went through the screen
    // manager's "$prop(...)" replacement like every opening parameter.
    m_patientGroups.remove(m_openedKey);
    // The old group must be gone before this, or its images would be counted twice. An empty list
    // adds nothing, so the patient's row disappears; an image with a changed patient joins or
    // creates another group.
    addToGroups(imagesOf(result.value(QStringLiteral("imagelist"))));
    const QStringList after = getTextList();
    if (after.isEmpty())
        on_ButtonBack_clicked();
    else if (after != before)
        init();
}

void ImagePatientSelectScreen::on_ButtonBack_clicked()
{
    closeScreen();
}
