// Settings of the client host's libraries (see platform/core/settings.h for how settings are read
// and rendered). Every setting of HostShare and Linkpool is declared here, once, and listed in
// kSettings.
#pragma once

#include "platform/core/settings.h"

namespace hostclient {

// Read each time Linkpool opens a connection.
inline constexpr core::Setting kConnectTimeoutMs{
    "SL_LINKPOOL_CONNECT_TIMEOUT_MS", "5000",
    "milliseconds Linkpool waits for a TCP connection to the application server"};
// The limit applies to each wait for more bytes, not to the whole call: with the default 120000 ms
// (two minutes), a slow reply that keeps arriving does not break the connection.
inline constexpr core::Setting kCallTimeoutMs{
    "SL_LINKPOOL_CALL_TIMEOUT_MS", "120000",
    "milliseconds a server call may wait for the next bytes of its request or reply before the "
    "connection is taken as broken"};
// The default of 512 MiB is 512 × 1048576 = 536870912 bytes; a larger reply frame breaks the
// connection.
inline constexpr core::Setting kMaxReplyMiB{
    "SL_LINKPOOL_MAX_REPLY_MIB", "512",
    "largest reply frame, in MiB, that Linkpool accepts from the application server; a larger "
    "one breaks the connection"};

// The business client program sl_client, read once at its start.
inline constexpr core::Setting kClientAddress{
    "SL_CLIENT_ADDRESS", "127.0.0.1", "address of the application server `sl_client` logs in to"};
// The default port 20416 pairs with the default address 127.0.0.1.
inline constexpr core::Setting kClientPort{
    "SL_CLIENT_PORT", "20416", "TCP port of the application server `sl_client` logs in to"};
// The default user code "admin" applies when nothing else is given.
inline constexpr core::Setting kClientUser{"SL_CLIENT_USER", "admin",
                                           "user code `sl_client` logs in with"};
// With the empty default, the password is asked on the terminal; the setting is read only when no
// --password-file is given.
inline constexpr core::Setting kClientPassword{
    "SL_CLIENT_PASSWORD", "",
    "password of `sl_client` for scripts (read only without --password-file; empty: asked on the "
    "terminal). Never logged"};
// With the empty default, sysLog.so is looked for beside the program and then at the build path,
// as in ScreenHost::DefaultModulePath.
inline constexpr core::Setting kClientModule{
    "SL_CLIENT_MODULE", "",
    "path of the log-query module `sysLog.so` that `sl_client` loads (empty: beside the program, "
    "else where the build put it)"};
// The log screen's function code defaults to 9801.
inline constexpr core::Setting kClientLogFunctionCode{
    "SL_CLIENT_LOG_FUNCTION_CODE", "9801",
    "function code `sl_client` gives the system and operation log screen"};
// The network log screen's function code defaults to 9802.
inline constexpr core::Setting kClientNetLogFunctionCode{
    "SL_CLIENT_NETLOG_FUNCTION_CODE", "9802",
    "function code `sl_client` gives the network error log screen"};
// Only the values 0 to 3 are named: 0 default, 1 PRC, 2 USA, 3 TW.
inline constexpr core::Setting kClientLanguage{
    "SL_CLIENT_LANGUAGE", "0",
    "caption language `sl_client` hands the module: 0 default, 1 PRC, 2 USA, 3 TW"};
// For example, "3,24" sets bits 0 and 1, hiding both the tool bars and their captions, with an
// icon size of 24.
inline constexpr core::Setting kClientButtonType{
    "SL_CLIENT_BUTTON_TYPE", "0,0",
    "toolbar style `sl_client` hands the module: two integers (bit 0 of the first hides the tool "
    "bars, bit 1 their captions; the second is the icon size)"};
// Colours are in 0x00BBGGRR order, so pure red is 0x000000FF; the default of five zeros keeps
// every designed colour.
inline constexpr core::Setting kClientFaceStyle{
    "SL_CLIENT_FACE_STYLE", "0,0,0,0,0",
    "face style `sl_client` hands the module: form, grid footer and grid fixed-cell colours "
    "(0x00BBGGRR) and two more; 0 keeps the designed colour"};
// Any value other than the two described (1 allows, 0 forbids) has no stated meaning.
inline constexpr core::Setting kClientPrintSetRight{
    "SL_CLIENT_PRINT_SET_RIGHT", "1",
    "1 lets the user of `sl_client` change print settings, 0 does not"};
// Only the value 1 has a described effect: it selects the upper-case column dialect.
inline constexpr core::Setting kClientDatabaseType{
    "SL_CLIENT_DATABASE_TYPE", "0",
    "database kind `sl_client` reports to the module (1 selects the upper-case column dialect)"};

// All 15 settings declared above are listed here; a new setting must be added to this list as
// well.
inline constexpr const core::Setting* kSettings[] = {&kConnectTimeoutMs,
                                                     &kCallTimeoutMs,
                                                     &kMaxReplyMiB,
                                                     &kClientAddress,
                                                     &kClientPort,
                                                     &kClientUser,
                                                     &kClientPassword,
                                                     &kClientModule,
                                                     &kClientLogFunctionCode,
                                                     &kClientNetLogFunctionCode,
                                                     &kClientLanguage,
                                                     &kClientButtonType,
                                                     &kClientFaceStyle,
                                                     &kClientPrintSetRight,
                                                     &kClientDatabaseType};

}  // namespace hostclient
