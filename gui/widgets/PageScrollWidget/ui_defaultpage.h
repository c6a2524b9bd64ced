// The form of a default page: a raised frame filling the page, with a
// vertical layout for the buttons.
#pragma once

#include <QCoreApplication>
#include <QFrame>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

// Builds the widgets of one page: an outer layout without margins stretches the frame over the
// page, and the inner layout is left empty for the user of the form to fill. The pointers are null
// until setupUi has run. Qt's parent chain owns the objects, so the pointers must not be used once
// the page is deleted.
class Ui_DefaultPage {
public:
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;

    void setupUi(QWidget *page)
    {
        // A name given by the caller is kept.
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("DefaultPage"));
        page->resize(500, 138);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        // The new policy replaces the page's own, so its height-for-width flag is carried over.
        policy.setHeightForWidth(page->sizePolicy().hasHeightForWidth());
        page->setSizePolicy(policy);
        page->setStyleSheet(QString());
        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        frame = new QFrame(page);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setStyleSheet(QString());
        frame->setFrameShape(QFrame::WinPanel);
        frame->setFrameShadow(QFrame::Raised);
        // Unlike the outer layout, this one keeps the style's default margins and spacing unless
        // the user of the form changes them.
        verticalLayout_3 = new QVBoxLayout(frame);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout->addWidget(frame);
        retranslateUi(page);
    }

    void retranslateUi(QWidget *page) { page->setWindowTitle(QCoreApplication::translate("DefaultPage", "Form")); }
};
