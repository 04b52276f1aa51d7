#include "app/dlgBrowseOption.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/Profile.h"

#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QGroupBox *optionGroup(QWidget *parent, const QString &title, const char *name, const char *first, const char *second,
                       QRadioButton *(&buttons)[2])
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    const char *captions[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new QRadioButton(QString::fromUtf8(captions[i]), box);
        buttons[i]->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i + 1));
        group->addButton(buttons[i], i + 1);
        layout->addWidget(buttons[i]);
    }
    return box;
}

} // namespace

dlgBrowseOption::dlgBrowseOption(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgBrowseOption"));
    setWindowTitle(QStringLiteral("人员查询模式设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(optionGroup(this, QStringLiteral("显示模式"), "optBrowseType", "仅显示当前单位推选的人员",
                                  "显示当前及其下属单位推选的所有人员", m_list));
    layout->addWidget(optionGroup(this, QStringLiteral("排序模式"), "optOrderType", "按归口单位排序",
                                  "按录入或排定的顺序排序", m_order));

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, &dlgBrowseOption::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A value other than 1 or 2 selects nothing.
    if (gintListType == 1 || gintListType == 2)
        m_list[gintListType - 1]->setChecked(true);
    if (gintOrderType == 1 || gintOrderType == 2)
        m_order[gintOrderType - 1]->setChecked(true);
}

void dlgBrowseOption::accept()
{
    for (int i = 0; i < 2; ++i) {
        if (m_list[i]->isChecked())
            gintListType = i + 1;
        if (m_order[i]->isChecked())
            gintOrderType = i + 1;
    }
    SaveListSettings();
    QDialog::accept();
}

void SaveListSettings()
{
    const QString path = ProgramPath(QStringLiteral("PersonList.Ini"));
    QFile::remove(path);  // the file holds the two keys and nothing else
    // A value other than 1 or 2 is left out, so start-up falls back to its default.
    const auto write = [&path](const char *key, int value) {
        return (value != 1 && value != 2) ||
               WriteProfileString(path, QStringLiteral("Person"), QLatin1String(key), QString::number(value));
    };
    const bool written = write("ListType", gintListType);
    if (!(write("OrderType", gintOrderType) && written))
        MsgBox(QStringLiteral("不能写入文件 %1。").arg(path), QStringLiteral("人员查询模式设置"), MsgIcon::Warning);
}
