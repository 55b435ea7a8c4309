// Traditional Chinese texts and dialog templates of Uires950.so; written in UTF-8, answered in
// code page 950 (Big5 bytes).
#include <iterator>

#include "addons/uires/uires_tables.h"

namespace uires {
namespace {

// Each entry pairs an id with its UTF-8 text; the library converts every entry to BIG5 into a map
// keyed by id, so the order here does not matter (210 sits after 18) and a later entry with a
// repeated id would replace the earlier one. A text that does not convert in full is dropped, and
// UiresGetString then answers null for its id, the same answer as for an id that is not listed at
// all. Entries with %s are format strings that take one text argument.
constexpr Text kStrings[] = {
    // Event type list.
    {1, "全部事件類型"},
    {2, "系統"},
    {3, "應用程式"},
    {4, "安全性"},
    {5, "目錄服務"},
    {6, "DNS 伺服器"},
    {7, "檔案複寫"},
    {8, "防毒"},
    {9, "防火牆"},
    // Event level list; 11 to 13 also name the levels in messages.
    {10, "全部等級"},
    {11, "錯誤"},
    {12, "警告"},
    {13, "資訊"},
    // Alert type list; 14 and 15 are also the tags of the syslog messages.
    {14, "病毒事件"},
    {15, "事件記錄事件"},
    {16, "攻擊事件"},
    {17, "洩密事件"},
    {18, "防火牆事件"},
    {210, "目錄記錄事件"},
    // Directory log class list.
    {211, "全部類別"},
    {212, "帳戶管理"},
    {213, "登入與登出"},
    {214, "目錄物件存取"},
    {215, "原則變更"},
    {216, "目錄複寫"},
    // Messages of the wizard.
    {19, "請輸入警示的描述。"},
    {22, "警示的最大次數必須大於 0。"},
    {23, "警示的間隔必須大於 0。"},
    {206, "請輸入 syslog 伺服器的名稱或 IP 位址。"},
    {207, "UDP 連接埠必須是 1 到 65535 之間的數字。"},
    // Plug-in description.
    {205, "Syslog 警示：透過 UDP 將病毒事件和事件記錄事件傳送到 syslog 伺服器。"},
    // Message lines; each takes one text.
    {132, "電腦：%s"},
    {133, "IP 位址：%s"},
    {134, "病毒名稱：%s"},
    {135, "病毒類型：%s"},
    {137, "事件時間：%s"},
    {147, "偵測方式：%s"},
    {180, "描述：%s"},
    {181, "事件類型：%s"},
    {182, "等級：%s"},
    {203, "中毒檔案：%s"},
    {204, "詳細資訊：%s"},
    {208, "處理結果：%s"},
    {209, "來源：%s"},
    {159, "未知病毒"},
    // How a virus was detected.
    {187, "檔案監控"},
    {82, "郵件監控（接收）"},
    {83, "郵件監控（傳送）"},
    {188, "網頁下載監控"},
    {84, "記憶體監控"},
    {85, "開機磁區檢查"},
    {86, "手動掃描"},
    {87, "排程掃描"},
    {88, "開機掃描"},
    {189, "遠端掃描"},
    {190, "閒置時掃描"},
    {191, "右鍵選單掃描"},
    {192, "卸除式媒體掃描"},
    {193, "完整掃描"},
    {194, "快速掃描"},
    {89, "網路共用監控"},
    {90, "即時通訊監控"},
    // What was done with it.
    {91, "未知處理"},
    {92, "未處理"},
    {93, "已清除"},
    {94, "已刪除"},
    {95, "已隔離"},
    {96, "已更名"},
    {97, "已拒絕存取"},
    {98, "使用者略過"},
    {99, "清除失敗"},
    {100, "刪除失敗"},
    {101, "隔離失敗"},
    {102, "更名失敗"},
    {103, "備份失敗"},
    {104, "重新開機後清除"},
    {105, "重新開機後刪除"},
    {106, "已結束處理程序"},
    // Kind of threat.
    {107, "未知類型"},
    {108, "檔案型病毒"},
    {109, "巨集病毒"},
    {110, "指令碼病毒"},
    {111, "蠕蟲"},
    {112, "木馬程式"},
    {113, "後門程式"},
    {114, "開機型病毒"},
    {115, "玩笑程式"},
    {116, "駭客工具"},
    {117, "廣告軟體"},
    {118, "間諜軟體"},
    {119, "撥號程式"},
    {185, "Rootkit"},
    {186, "可疑程式"},
};

// Each template is keyed by the same id that its own DIALOG line names, for example 1000 and
// "DIALOG 1000". The raw-string delimiter tpl lets the quoted captions stay literal, and every
// template starts with a newline. ITEM lines follow their COMBOBOX and list its entries in order.
// The whole template is converted as one text, so a single character that BIG5 cannot hold drops
// the entire dialog rather than one caption. The two filter group boxes of dialog 1000, 1039 and
// 1075, are given the same rectangle at 10, 56.
constexpr Text kDialogs[] = {
    {1000, R"tpl(
DIALOG 1000 0 0 317 193 "警示類型"
LTEXT    -1   10  12  90  10 "描述："
EDITTEXT 1048 105 10  200 14 ""
LTEXT    -1   10  34  90  10 "警示類型："
COMBOBOX 1046 105 32  200 100 ""
GROUPBOX 1039 10  56  297 62 "事件記錄篩選"
LTEXT    1044 20  74  80  10 "事件類型："
COMBOBOX 1065 105 72  190 120 ""
LTEXT    1045 20  96  80  10 "事件等級："
COMBOBOX 1004 105 94  190 80 ""
GROUPBOX 1075 10  56  297 40 "目錄記錄篩選"
LTEXT    1076 20  74  80  10 "記錄類別："
COMBOBOX 1077 105 72  190 100 ""
END
)tpl"},
    {1001, R"tpl(
DIALOG 1001 0 0 317 193 "警示方式"
LTEXT      -1   10 12  90  10 "報告時機："
COMBOBOX   1069 105 10 200 80 ""
ITEM "每個事件立即報告"
ITEM "每天，在時段內"
ITEM "每週的指定星期，在時段內"
ITEM "每月的指定日期，在時段內"
LTEXT      1286 10 34  90  10 "星期："
COMBOBOX   1064 105 32 100 120 ""
ITEM "星期日"
ITEM "星期一"
ITEM "星期二"
ITEM "星期三"
ITEM "星期四"
ITEM "星期五"
ITEM "星期六"
LTEXT      1312 10 56  90  10 "日期："
COMBOBOX   1061 105 54 60  150 ""
ITEM "1日"
ITEM "2日"
ITEM "3日"
ITEM "4日"
ITEM "5日"
ITEM "6日"
ITEM "7日"
ITEM "8日"
ITEM "9日"
ITEM "10日"
ITEM "11日"
ITEM "12日"
ITEM "13日"
ITEM "14日"
ITEM "15日"
ITEM "16日"
ITEM "17日"
ITEM "18日"
ITEM "19日"
ITEM "20日"
ITEM "21日"
ITEM "22日"
ITEM "23日"
ITEM "24日"
ITEM "25日"
ITEM "26日"
ITEM "27日"
ITEM "28日"
ITEM "29日"
ITEM "30日"
ITEM "31日"
LTEXT      1119 10 78  90  10 "開始時間："
TIMEPICKER 1018 105 76 80  14 ""
LTEXT      1494 10 100 90  10 "結束時間："
TIMEPICKER 1019 105 98 80  14 ""
CHECKBOX   1020 10 124 295 12 "統計方式：對時段內的病毒事件只報告一次彙總"
END
)tpl"},
    {1062, R"tpl(
DIALOG 1062 0 0 317 193 "警示限制"
CHECKBOX 1005 10  10 295 12 "限制警示次數"
LTEXT    1036 20  32 120 10 "間隔（分鐘）："
EDITTEXT 1072 145 30 50  14 "" NUMBER
UPDOWN   1056 195 30 10  14 ""
LTEXT    1037 20  54 120 10 "最大警示次數："
EDITTEXT 1067 145 52 50  14 "" NUMBER
UPDOWN   1006 195 52 10  14 ""
END
)tpl"},
    {1017, R"tpl(
DIALOG 1017 0 0 317 193 "Syslog 伺服器"
LTEXT    -1   10  12 120 10 "伺服器位址："
EDITTEXT 1073 135 10 170 14 ""
LTEXT    -1   10  34 120 10 "UDP 連接埠："
EDITTEXT 1074 135 32 50  14 "" NUMBER
LTEXT    -1   10  58 295 20 "每個事件立即以一個 BSD syslog 格式的 UDP 資料包傳送。" MULTILINE
END
)tpl"},
    {1054, R"tpl(
DIALOG 1054 0 0 317 193 "完成"
LTEXT    -1   10 10 295 20 "警示已設定完成。按一下「完成」儲存。" MULTILINE
CHECKBOX 1495 10 40 295 12 "同時報告已經存在的記錄"
LTEXT    1022 22 56 283 30 "勾選此項後，警示建立之前寫入的記錄也會報告。" MULTILINE
END
)tpl"},
};

}  // namespace

// This is the single kTables definition that uires_tables.h asks each language file to provide.
// codePage 950 is what UiresGetCodePage returns, and charset is the iconv target name that every
// text is converted to when the library first answers. std::size keeps both counts in step with
// their arrays, so adding an entry to either table needs no further change.
const Tables kTables = {
    .codePage = 950,
    .charset = "BIG5",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .dialogs = kDialogs,
    .dialogCount = std::size(kDialogs),
};

}  // namespace uires
