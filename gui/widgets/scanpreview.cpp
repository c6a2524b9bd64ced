/*
 * Draws the scrolling grey preview and its hourglass from a six-step cycle that animate() advances
 * by one step per call. One step has the shared m_buffer filled through a signal, the next judges
 * whether anything came, and the one after hands the bytes to putLines(), which scrolls m_image
 * and copies it into the label. The preview size is fixed at construction, so a later change of
 * layout does not reach an existing widget.
 */
#include "scanpreview.h"

#include <algorithm>
#include <cstring>

#include <QDebug>
#include <QLabel>
#include <QMetaMethod>
#include <QPixmap>
#include <QResizeEvent>

#include "screengeometrymanager.h"

QSize GEO_PREVIEW_PEMOVIEW()
{
    // Computed on the first call and kept, so the geometry manager must already have its final
    // scaling by then.
    static const QSize value = (*ScreenGeometryManager::getInstance())(QSize(170, 110), false);
    return value;
}

QSize GEO_PREVIEW_TARSELVIEW()
{
    static const QSize value = (*ScreenGeometryManager::getInstance())(QSize(435, 110), false);
    return value;
}

namespace {

// The hourglass moves this far per cycle (screen pixels).
const int WaitStep = 5;
// Empty requests in a row before the hourglass shows.
const int EmptyFetchesForWait = 5;

} // namespace

ScanPreview::ScanPreview(QWidget *parent)
    : ISingleSlot(parent), m_picture(new QLabel(this)), m_wait(new QLabel(this)), m_previewSize(getPreviewSize())
{
    m_picture->setObjectName(QStringLiteral("previewPicture"));
    m_wait->setObjectName(QStringLiteral("previewWait"));
    const QPixmap hourglass(QStringLiteral("icons:auxiliar/SANDUHR.PNG"));
    m_wait->setPixmap(hourglass);
    m_wait->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_wait->resize(hourglass.size());
    m_wait->raise();

    m_capacity = m_previewSize.width() * m_previewSize.height();
    // Reserving the full size once lets animate() switch the buffer between empty and m_capacity
    // without a new allocation each cycle.
    m_buffer.reserve(m_capacity);
    m_buffer.resize(0);
}

ScanPreview::~ScanPreview() = default;

QSize ScanPreview::getPreviewSize()
{
    if (ScreenGeometryManager::getInstance()->applicationLayout() == APP_PEMOVIEW)
        return GEO_PREVIEW_PEMOVIEW();
    return GEO_PREVIEW_TARSELVIEW();
}

void ScanPreview::resizeEvent(QResizeEvent *event)
{
    ISingleSlot::resizeEvent(event);
    m_picture->move(FRAME_OFFSET(), FRAME_OFFSET());
    m_picture->resize(m_previewSize);

    m_wait->move((m_previewSize.width() - m_wait->width()) / 2, FRAME_OFFSET());
    m_lowestWait = m_previewSize.height() - m_wait->height();
    m_wait->hide();

    // Each resize starts again with a black picture; what was scrolled in before is gone.
    QImage picture(m_picture->size(), QImage::Format_Grayscale8);
    picture.fill(0);
    m_image = picture;
    updatePixmap();
}

void ScanPreview::putLines(const QByteArray &lines)
{
    const int lineWidth = m_previewSize.width();
    if (m_image.isNull() || lineWidth <= 0)
        return;
    const int height = m_image.height();
    const qsizetype whole = lines.size() / lineWidth;
    // More lines than rows (never from a well-behaved source): the newest
    // fill the picture.
    const int count = int(std::min<qsizetype>(whole, height));
    // Image rows are padded to a multiple of four bytes, so the stride can exceed the line width:
    // 435 pixels take 436 bytes. The lines are therefore copied one by one.
    const qsizetype stride = m_image.bytesPerLine();
    uchar *const bits = m_image.bits();

    // Rows are contiguous at the picture's stride: the old content moves
    // down in one block and its lowest rows fall out.
    if (count < height)
        std::memmove(bits + count * stride, bits, size_t((height - count) * stride));
    const int copied = std::min(lineWidth, m_image.width());
    const char *source = lines.constData() + (whole - count) * lineWidth;
    for (int k = 0; k < count; ++k)
        std::memcpy(bits + (count - 1 - k) * stride, source + qsizetype(k) * lineWidth, size_t(copied));
    updatePixmap();
}

void ScanPreview::updatePixmap()
{
    m_picture->setPixmap(QPixmap::fromImage(m_image));
}

void ScanPreview::animate(int)
{
    switch (m_step) {
    case 0:
        if (!m_wait->isHidden()) {
            const int y = m_wait->y() + WaitStep;
            m_wait->move(m_wait->x(), y > m_lowestWait ? FRAME_OFFSET() : y);
        }
        break;
    case 1:
        break;
    case 2:
        m_buffer.resize(m_capacity);
        // The resized bytes are not initialised: without a receiver the
        // request brought nothing.
        if (isSignalConnected(QMetaMethod::fromSignal(&ScanPreview::updatePreviewData)))
            emit updatePreviewData(m_buffer);
        else
            m_buffer.resize(0);
        break;
    case 3:
        if (!m_buffer.isEmpty()) {
            m_emptyFetches = 0;
            if (!m_wait->isHidden()) {
                qDebug() << "Label Wait hide";
                m_wait->hide();
            }
        } else if (++m_emptyFetches == EmptyFetchesForWait) {
            // The test for equality makes this run once per dry spell, on the fifth empty request;
            // the count goes on until lines come.
            qDebug() << "Label Wait show";
            m_wait->show();
        }
        break;
    case 4:
        if (!m_buffer.isEmpty()) {
            putLines(m_buffer);
            m_buffer.resize(0);
        }
        break;
    default:
        // Step 5 lands here: the sixth tick only resets the cycle.
        m_step = 0;
        return;
    }
    ++m_step;
}
