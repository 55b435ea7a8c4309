// Simplified Chinese texts and dialog templates of Uires936.so; written in UTF-8, answered in
// code page 936 (GB18030 bytes).
#include <iterator>

#include "addons/uires/uires_tables.h"

namespace uires {
namespace {

// Must hold the same numbers as the English table, because one test suite runs against every
// library. The format lines put a full-width colon before %s. In GB18030 that colon is encoded
// with no '%' byte, so the test's one-conversion count still holds. 185 stays in Latin letters,
// which are valid single bytes in GB18030 and still distinct within kTableC. Taken together, the
// answered texts must not still be valid UTF-8.
constexpr Text kStrings[] = {
    // Event type list.
    {1, "全部事件类型"},
    {2, "系统"},
    {3, "应用程序"},
    {4, "安全"},
    {5, "目录服务"},
    {6, "DNS 服务器"},
    {7, "文件复制"},
    {8, "防病毒"},
    {9, "防火墙"},
    // Event level list; 11 to 13 also name the levels in messages.
    {10, "全部级别"},
    {11, "错误"},
    {12, "警告"},
    {13, "信息"},
    // Alert type list; 14 and 15 are also the tags of the syslog messages.
    {14, "病毒事件"},
    {15, "事件日志事件"},
    {16, "攻击事件"},
    {17, "泄密事件"},
    {18, "防火墙事件"},
    {210, "目录日志事件"},
    // Directory log class list.
    {211, "全部类别"},
    {212, "账户管理"},
    {213, "登录与注销"},
    {214, "目录对象访问"},
    {215, "策略更改"},
    {216, "目录复制"},
    // Messages of the wizard.
    {19, "请输入告警的描述。"},
    {22, "告警的最大次数必须大于 0。"},
    {23, "告警的间隔必须大于 0。"},
    {206, "请输入 syslog 服务器的名称或 IP 地址。"},
    {207, "UDP 端口必须是 1 到 65535 之间的数字。"},
    // Plug-in description.
    {205, "Syslog 告警：通过 UDP 把病毒事件和事件日志事件发送到 syslog 服务器。"},
    // Message lines; each takes one text.
    {132, "计算机：%s"},
    {133, "IP 地址：%s"},
    {134, "病毒名称：%s"},
    {135, "病毒类型：%s"},
    {137, "事件时间：%s"},
    {147, "发现方式：%s"},
    {180, "描述：%s"},
    {181, "事件类型：%s"},
    {182, "级别：%s"},
    {203, "染毒文件：%s"},
    {204, "详细信息：%s"},
    {208, "处理结果：%s"},
    {209, "来源：%s"},
    {159, "未知病毒"},
    // How a virus was detected.
    {187, "文件监控"},
    {82, "邮件监控（接收）"},
    {83, "邮件监控（发送）"},
    {188, "网页下载监控"},
    {84, "内存监控"},
    {85, "引导区检查"},
    {86, "手动扫描"},
    {87, "定时扫描"},
    {88, "开机扫描"},
    {189, "远程扫描"},
    {190, "空闲时扫描"},
    {191, "右键菜单扫描"},
    {192, "移动存储扫描"},
    {193, "全盘扫描"},
    {194, "快速扫描"},
    {89, "网络共享监控"},
    {90, "即时通讯监控"},
    // What was done with it.
    {91, "未知处理"},
    {92, "未处理"},
    {93, "已清除"},
    {94, "已删除"},
    {95, "已隔离"},
    {96, "已改名"},
    {97, "已禁止访问"},
    {98, "用户忽略"},
    {99, "清除失败"},
    {100, "删除失败"},
    {101, "隔离失败"},
    {102, "改名失败"},
    {103, "备份失败"},
    {104, "重启后清除"},
    {105, "重启后删除"},
    {106, "已结束进程"},
    // Kind of threat.
    {107, "未知类型"},
    {108, "文件型病毒"},
    {109, "宏病毒"},
    {110, "脚本病毒"},
    {111, "蠕虫"},
    {112, "木马"},
    {113, "后门"},
    {114, "引导区病毒"},
    {115, "玩笑程序"},
    {116, "黑客工具"},
    {117, "广告软件"},
    {118, "间谍软件"},
    {119, "拨号程序"},
    {185, "Rootkit"},
    {186, "可疑程序"},
};

// Dialog numbers, control numbers, kinds and positions match the English templates, and only
// quoted texts differ, because kNeededControls is shared by all libraries. The day-of-month items
// carry a suffix after the number, yet 1061 must still have exactly 31 ITEM lines, 1064 seven and
// 1069 four. The typographic quotes in 1054's first label are non-ASCII characters, not the ASCII
// quote that delimits the text.
constexpr Text kDialogs[] = {
    {1000, R"tpl(
DIALOG 1000 0 0 317 193 "告警类型"
LTEXT    -1   10  12  90  10 "描述："
EDITTEXT 1048 105 10  200 14 ""
LTEXT    -1   10  34  90  10 "告警类型："
COMBOBOX 1046 105 32  200 100 ""
GROUPBOX 1039 10  56  297 62 "事件日志筛选"
LTEXT    1044 20  74  80  10 "事件类型："
COMBOBOX 1065 105 72  190 120 ""
LTEXT    1045 20  96  80  10 "事件级别："
COMBOBOX 1004 105 94  190 80 ""
GROUPBOX 1075 10  56  297 40 "目录日志筛选"
LTEXT    1076 20  74  80  10 "日志类别："
COMBOBOX 1077 105 72  190 100 ""
END
)tpl"},
    {1001, R"tpl(
DIALOG 1001 0 0 317 193 "告警方式"
LTEXT      -1   10 12  90  10 "报告时机："
COMBOBOX   1069 105 10 200 80 ""
ITEM "每个事件立即报告"
ITEM "每天，在时间段内"
ITEM "每周的指定星期，在时间段内"
ITEM "每月的指定日期，在时间段内"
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
LTEXT      1119 10 78  90  10 "开始时间："
TIMEPICKER 1018 105 76 80  14 ""
LTEXT      1494 10 100 90  10 "结束时间："
TIMEPICKER 1019 105 98 80  14 ""
CHECKBOX   1020 10 124 295 12 "统计方式：对时间段内的病毒事件只报告一次汇总"
END
)tpl"},
    {1062, R"tpl(
DIALOG 1062 0 0 317 193 "告警限制"
CHECKBOX 1005 10  10 295 12 "限制告警次数"
LTEXT    1036 20  32 120 10 "间隔（分钟）："
EDITTEXT 1072 145 30 50  14 "" NUMBER
UPDOWN   1056 195 30 10  14 ""
LTEXT    1037 20  54 120 10 "最大告警次数："
EDITTEXT 1067 145 52 50  14 "" NUMBER
UPDOWN   1006 195 52 10  14 ""
END
)tpl"},
    {1017, R"tpl(
DIALOG 1017 0 0 317 193 "Syslog 服务器"
LTEXT    -1   10  12 120 10 "服务器地址："
EDITTEXT 1073 135 10 170 14 ""
LTEXT    -1   10  34 120 10 "UDP 端口："
EDITTEXT 1074 135 32 50  14 "" NUMBER
LTEXT    -1   10  58 295 20 "每个事件立即以一个 BSD syslog 格式的 UDP 数据报发送。" MULTILINE
END
)tpl"},
    {1054, R"tpl(
DIALOG 1054 0 0 317 193 "完成"
LTEXT    -1   10 10 295 20 "告警已设置好。单击“完成”保存。" MULTILINE
CHECKBOX 1495 10 40 295 12 "同时报告已经存在的日志"
LTEXT    1022 22 56 283 30 "选中此项后，告警创建之前写入的日志也会报告。" MULTILINE
END
)tpl"},
};

}  // namespace

// Differs from the English table only in page and charset name. 936 must equal what the library
// answers in AnswersInItsCodePage, and GB18030, a superset of code page 936, names the bytes the
// texts are answered in.
const Tables kTables = {
    .codePage = 936,
    .charset = "GB18030",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .dialogs = kDialogs,
    .dialogCount = std::size(kDialogs),
};

}  // namespace uires
