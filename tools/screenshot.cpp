// Draws the main window on a store of sample data, offscreen, and saves it as a PNG: the
// README's picture, made again by scripts/screenshot.sh whenever the window changes.
//   vesk_screenshot OUT.png [--fit WIDTHxHEIGHT]
// With --fit the window is zoomed as 창에 맞추기 would zoom it on a screen of that size.

#include "main/frm_main.h"
#include "store/schema.h"
#include "toolkit/fonts.h"
#include "toolkit/grid.h"

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Rows of kCharacters fill these fields by position, and main hands them to insertCharacter in the
// same order, so a field moved here must move in both places.
struct Character {
    const char* account;
    const char* name;
    const char* location;
    const char* server;
    const char* note;
};
struct Holding {
    const char* character;
    const char* item;
    int quantity;
    const char* category;
};

// clang-format off
const Character kCharacters[] = {
    {"dragon01", "붉은여우", "엘가토 마을", "넷", ""},
    {"dragon01", "푸른늑대", "헤르트 광장", "넷", "창고"},
    {"dragon02", "은빛매", "모래 사막", "다", ""},
    {"dragon02", "검은곰", "얼음 동굴", "다", "군렙지원용"},
    {"dragon03", "하얀사슴", "엘가토 마을", "넷", ""},
};
// Each row names its character exactly as kCharacters spells it. The picks in main rely on two
// texts here: "붉은여우", and "붉은 물약", which three characters hold (120 + 300 + 15 = 435). Rename
// either one there too.
const Holding kHoldings[] = {
    {"붉은여우", "붉은 물약", 120, "물약"},
    {"붉은여우", "푸른 물약", 45, "물약"},
    {"붉은여우", "강철 장검", 1, "무기"},
    {"붉은여우", "마력의 반지", 2, "장신구"},
    {"붉은여우", "순간이동 주문서", 30, "주문서"},
    {"붉은여우", "늑대 가죽", 64, "재료"},
    {"푸른늑대", "붉은 물약", 300, "물약"},
    {"푸른늑대", "늑대 가죽", 12, "재료"},
    {"푸른늑대", "순간이동 주문서", 5, "주문서"},
    {"은빛매", "푸른 물약", 80, "물약"},
    {"은빛매", "마력의 반지", 1, "장신구"},
    {"은빛매", "사막 모래", 999, "재료"},
    {"검은곰", "강철 장검", 3, "무기"},
    {"하얀사슴", "붉은 물약", 15, "물약"},
    {"하얀사슴", "사슴 뿔", 7, "재료"},
};
// clang-format on

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QSize fit;
    if (argc == 4 && QByteArray(argv[2]) == "--fit") {
        const QList<QByteArray> wh = QByteArray(argv[3]).split('x');
        if (wh.size() == 2)
            fit = QSize(wh[0].toInt(), wh[1].toInt());
    }
    if (argc != 2 && !(argc == 4 && fit.isValid() && !fit.isEmpty())) {
        std::fprintf(stderr, "usage: vesk_screenshot OUT.png [--fit WIDTHxHEIGHT]\n");
        return 2;
    }
    toolkit::installKoreanFallback();
    QTemporaryDir dir;
    store::Database db;
    if (!store::createStore(db, dir.filePath("Vesk_ACCESS.mdb"))) {
        std::fprintf(stderr, "cannot create the sample store\n");
        return 1;
    }
    store::Inventory inventory(db);
    for (const Character& c : kCharacters)
        if (!inventory.insertCharacter({c.account, c.name, c.location, c.server, c.note}).ok())
            return 1;
    for (const Holding& h : kHoldings)
        if (!inventory.insertItem(h.character, h.item, h.quantity, h.category).ok())
            return 1;

    Module1 state;
    FrmMain window(inventory, state);
    if (!window.load())
        return 1;
    window.showCentred();
    if (fit.isValid()) {
        window.setScreenArea([fit] { return QRect(QPoint(), fit); });
        window.zoomToFit();
        window.statusBar()->clearMessage();
    }
    // The whole client area, however small the offscreen screen is.
    const QWidget* client = window.findChild<QWidget*>(QStringLiteral("client"));
    const auto* status = window.findChild<QStatusBar*>();
    window.resize(client->width() + 2, client->height() + 2 +
                                           window.menuBar()->sizeHint().height() +
                                           (status ? status->sizeHint().height() : 0));

    // A character picked and an item looked up, as a user would have it.
    auto pick = [&window](const char* name, const QString& entry) {
        auto* box = window.findChild<QComboBox*>(QLatin1String(name));
        box->setCurrentIndex(box->findText(entry));
    };
    pick("CmbCName", QStringLiteral("붉은여우"));
    window.CmbCName_Click();
    pick("CmbAllitem", QStringLiteral("붉은 물약"));
    window.CmbAllitem_Click();
    QTest::qWait(50);

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
