// English texts and dialog templates of Uires.so (code page 1252).
#include <iterator>

#include "addons/uires/uires_tables.h"

namespace uires {
namespace {

// Each pair is a string number and its text. HoldsEveryStringThePlugInNeeds requires every number
// in the test's kNeededStrings to be here with non-empty text, and
// NamesEveryCodeOfTheVirusTablesDistinctly requires the numbers of kTableA to kTableC, with names
// distinct within each table. Entries marked kFormat in the test must hold exactly one plain %s
// and every other text none, so a literal percent sign in a plain text would have to be written %%
// to pass. Numbers 0, 20, 999, 1000 and 65535 must stay absent.
constexpr Text kStrings[] = {
    // Event type list.
    {1, "All event types"},
    {2, "System"},
    {3, "Application"},
    {4, "Security"},
    {5, "Directory service"},
    {6, "DNS server"},
    {7, "File replication"},
    {8, "Antivirus"},
    {9, "Firewall"},
    // Event level list; 11 to 13 also name the levels in messages.
    {10, "All levels"},
    {11, "Error"},
    {12, "Warning"},
    {13, "Information"},
    // Alert type list; 14 and 15 are also the tags of the syslog messages.
    {14, "Virus events"},
    {15, "Event log events"},
    {16, "Attack events"},
    {17, "Leak events"},
    {18, "Firewall events"},
    {210, "Directory log events"},
    // Directory log class list.
    {211, "All classes"},
    {212, "Account management"},
    {213, "Logon and logoff"},
    {214, "Directory object access"},
    {215, "Policy change"},
    {216, "Directory replication"},
    // Messages of the wizard.
    {19, "Please enter a description of the alert."},
    {22, "The maximum number of alerts must be greater than 0."},
    {23, "The alert interval must be greater than 0."},
    {206, "Please enter the name or IP address of the syslog server."},
    {207, "The UDP port must be a number from 1 to 65535."},
    // Plug-in description.
    {205, "Syslog alert: sends virus events and event log events to a syslog server over UDP."},
    // Message lines; each takes one text.
    {132, "Computer: %s"},
    {133, "IP address: %s"},
    {134, "Virus: %s"},
    {135, "Virus type: %s"},
    {137, "Event time: %s"},
    {147, "Detected by: %s"},
    {180, "Description: %s"},
    {181, "Event type: %s"},
    {182, "Level: %s"},
    {203, "Infected file: %s"},
    {204, "Details: %s"},
    {208, "Action taken: %s"},
    {209, "Source: %s"},
    {159, "Unknown virus"},
    // How a virus was detected.
    {187, "File monitor"},
    {82, "Mail monitor (incoming)"},
    {83, "Mail monitor (outgoing)"},
    {188, "Web download monitor"},
    {84, "Memory monitor"},
    {85, "Boot sector check"},
    {86, "Manual scan"},
    {87, "Scheduled scan"},
    {88, "Start-up scan"},
    {189, "Remote scan"},
    {190, "Idle-time scan"},
    {191, "Context menu scan"},
    {192, "Removable media scan"},
    {193, "Full system scan"},
    {194, "Quick scan"},
    {89, "Network share monitor"},
    {90, "Instant messaging monitor"},
    // What was done with it.
    {91, "Unknown action"},
    {92, "No action"},
    {93, "Cleaned"},
    {94, "Deleted"},
    {95, "Quarantined"},
    {96, "Renamed"},
    {97, "Access denied"},
    {98, "Ignored by the user"},
    {99, "Cleaning failed"},
    {100, "Deletion failed"},
    {101, "Quarantine failed"},
    {102, "Renaming failed"},
    {103, "Backup failed"},
    {104, "Cleaned after restart"},
    {105, "Deleted after restart"},
    {106, "Process stopped"},
    // Kind of threat.
    {107, "Unknown type"},
    {108, "File virus"},
    {109, "Macro virus"},
    {110, "Script virus"},
    {111, "Worm"},
    {112, "Trojan horse"},
    {113, "Backdoor"},
    {114, "Boot sector virus"},
    {115, "Joke program"},
    {116, "Hacking tool"},
    {117, "Adware"},
    {118, "Spyware"},
    {119, "Dialer"},
    {185, "Rootkit"},
    {186, "Suspicious program"},
};

// Each entry pairs a dialog number with a template text. TemplatesHoldEveryAddressedControl
// requires the DIALOG line's number to equal the entry number and its caption to be non-empty.
// Each control in kNeededControls must exist with its kind and a positive width and height, and
// 1069, 1064 and 1061 must have exactly 4, 7 and 31 ITEM lines. The combo boxes of 1000 carry no
// ITEM lines, since their required count is 0. In 1000, group 1039, label 1044 and combo 1065
// share their coordinates with 1075, 1076 and 1077. The test never looks up labels numbered -1.
constexpr Text kDialogs[] = {
    {1000, R"tpl(
DIALOG 1000 0 0 317 193 "Alert type"
LTEXT    -1   10  12  90  10 "Description:"
EDITTEXT 1048 105 10  200 14 ""
LTEXT    -1   10  34  90  10 "Alert type:"
COMBOBOX 1046 105 32  200 100 ""
GROUPBOX 1039 10  56  297 62 "Event log filter"
LTEXT    1044 20  74  80  10 "Event type:"
COMBOBOX 1065 105 72  190 120 ""
LTEXT    1045 20  96  80  10 "Event level:"
COMBOBOX 1004 105 94  190 80 ""
GROUPBOX 1075 10  56  297 40 "Directory log filter"
LTEXT    1076 20  74  80  10 "Log class:"
COMBOBOX 1077 105 72  190 100 ""
END
)tpl"},
    {1001, R"tpl(
DIALOG 1001 0 0 317 193 "Alert mode"
LTEXT      -1   10 12  90  10 "When to report:"
COMBOBOX   1069 105 10 200 80 ""
ITEM "Report each event at once"
ITEM "Every day, within the time window"
ITEM "Every week on the weekday, within the time window"
ITEM "Every month on the day, within the time window"
LTEXT      1286 10 34  90  10 "Weekday:"
COMBOBOX   1064 105 32 100 120 ""
ITEM "Sunday"
ITEM "Monday"
ITEM "Tuesday"
ITEM "Wednesday"
ITEM "Thursday"
ITEM "Friday"
ITEM "Saturday"
LTEXT      1312 10 56  90  10 "Day of the month:"
COMBOBOX   1061 105 54 60  150 ""
ITEM "1"
ITEM "2"
ITEM "3"
ITEM "4"
ITEM "5"
ITEM "6"
ITEM "7"
ITEM "8"
ITEM "9"
ITEM "10"
ITEM "11"
ITEM "12"
ITEM "13"
ITEM "14"
ITEM "15"
ITEM "16"
ITEM "17"
ITEM "18"
ITEM "19"
ITEM "20"
ITEM "21"
ITEM "22"
ITEM "23"
ITEM "24"
ITEM "25"
ITEM "26"
ITEM "27"
ITEM "28"
ITEM "29"
ITEM "30"
ITEM "31"
LTEXT      1119 10 78  90  10 "From:"
TIMEPICKER 1018 105 76 80  14 ""
LTEXT      1494 10 100 90  10 "To:"
TIMEPICKER 1019 105 98 80  14 ""
CHECKBOX   1020 10 124 295 12 "Statistic mode: report one summary of the virus events of the window"
END
)tpl"},
    {1062, R"tpl(
DIALOG 1062 0 0 317 193 "Limits"
CHECKBOX 1005 10  10 295 12 "Limit the number of alerts"
LTEXT    1036 20  32 120 10 "Interval (minutes):"
EDITTEXT 1072 145 30 50  14 "" NUMBER
UPDOWN   1056 195 30 10  14 ""
LTEXT    1037 20  54 120 10 "Maximum number of alerts:"
EDITTEXT 1067 145 52 50  14 "" NUMBER
UPDOWN   1006 195 52 10  14 ""
END
)tpl"},
    {1017, R"tpl(
DIALOG 1017 0 0 317 193 "Syslog server"
LTEXT    -1   10  12 120 10 "Server address:"
EDITTEXT 1073 135 10 170 14 ""
LTEXT    -1   10  34 120 10 "UDP port:"
EDITTEXT 1074 135 32 50  14 "" NUMBER
LTEXT    -1   10  58 295 20 "Each event is sent at once as one UDP datagram in the BSD syslog format." MULTILINE
END
)tpl"},
    {1054, R"tpl(
DIALOG 1054 0 0 317 193 "Finish"
LTEXT    -1   10 10 295 20 "The alert is ready. Click Finish to save it." MULTILINE
CHECKBOX 1495 10 40 295 12 "Also report the logs that exist already"
LTEXT    1022 22 56 283 30 "When this box is checked, log entries written before the alert was created are reported too." MULTILINE
END
)tpl"},
};

}  // namespace

// codePage is what AnswersInItsCodePage checks the library's code-page export against, and charset
// names that same page. std::size keeps stringCount and dialogCount in step with the arrays when
// entries are added or removed. The designated initializers must follow the member order of
// Tables, as C++20 requires.
const Tables kTables = {
    .codePage = 1252,
    .charset = "WINDOWS-1252",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .dialogs = kDialogs,
    .dialogCount = std::size(kDialogs),
};

}  // namespace uires
