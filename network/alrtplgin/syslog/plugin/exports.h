/* The syslog alert plug-in as its host, the security centre, sees it: five plain C exports of
 * SysLog.so, looked up by name after the library is loaded.
 *
 *   GetPlugInInfo(buffer, size)      the plug-in's description (string 205 of its language
 *                                    library) into `buffer`: at most size-1 bytes and a NUL.
 *                                    Answers the bytes copied; 0 when there is no text, which is
 *                                    also how a plug-in that could not start (no language
 *                                    library) shows itself: the host must then not use it.
 *   InsertAlert()                    runs the configuration wizard over a new definition and
 *                                    appends it to SysLog.ini beside the library. Answers the
 *                                    new identifier (>= 1); -1 cancelled; -2 configuration not
 *                                    loaded; -3 saving failed; -4 no new definition.
 *   ModifyAlert(id)                  runs the wizard over a copy of definition `id` and stores it
 *                                    on Finish. 1 saved; 0 not loaded, not found, cancelled or
 *                                    not saved.
 *   DeleteAlert(id)                  removes definition `id` and rewrites the file; the
 *                                    definitions behind it move down by one. 1 deleted or not
 *                                    present; 0 configuration not loaded or file not written.
 *   RealTimeAlert(kind, record, id)  hands over one event for definition `id` (only the low 16
 *                                    bits of `kind` count). Kind 0 (VirusEventRecord): 1 sent,
 *                                    0 not sent. Kind 1 (LogEventRecord): the bytes sent, -1 the
 *                                    send failed, 0 nothing sent (event unknown to the
 *                                    catalogue). Kinds 2 to 4: 1, nothing sent. Any other kind,
 *                                    an unknown identifier or a definition that is not a syslog
 *                                    definition: 0.
 *
 * Identifiers are positions (1 to N in file order), valid until the next deletion. An answer of
 * failure means nothing changed: when SysLog.ini cannot be written (read-only, missing folder)
 * InsertAlert, ModifyAlert and DeleteAlert leave the definitions in memory as they were, and
 * events go where they went before. At most kMaxAlertDefinitions (10,000) definitions are taken
 * from the file (config/plugin_config.h); beyond that InsertAlert answers -3, and a file counting
 * more is used up to that limit but not rewritten (InsertAlert -3, DeleteAlert 0), each reported
 * in the module log.
 *
 * Several processes (hosts) may use one SysLog.ini at once. InsertAlert, ModifyAlert and
 * DeleteAlert each read the file again under its cross-process write lock before they change it
 * (platform/win32/file_lock.h), so a change acknowledged by one process is never written over by
 * another, and each writes the file in one replace, so a process killed at any moment leaves the
 * old or the new file: no section half written, none beyond the count, no temporary file past
 * the next save. ModifyAlert writes the values the wizard changed over the definition as the
 * file holds it then; a definition that a deletion in the same process removed while the wizard
 * ran is not written (0). A SysLog.ini that is a symbolic link is written through the link by
 * every export. Identifiers stay positions in the file: a deletion by another process moves them
 * as one by this process does.
 *
 * Every export makes the plug-in's own module the current resource context for the call and
 * restores the caller's; no exception leaves an export. The wizard of InsertAlert and ModifyAlert
 * runs modally on the calling thread through the process's responder (platform/mfc/responder.h):
 * a host that drives it exports its responder slot. RealTimeAlert may be called from any number
 * of threads at once and while the other exports run; datagrams of one process leave one at a
 * time (delivery/syslog_sender.h).
 *
 * The host starts the socket library (WSAStartup) before sending events.
 */
/* A C header: standard C has no "#pragma once", so it keeps a guard every C compiler honours. */
#ifndef SL_SYSLOG_PLUGIN_EXPORTS_H_
#define SL_SYSLOG_PLUGIN_EXPORTS_H_

#ifdef __cplusplus
extern "C" {
#endif

#define SYSLOG_PLUGIN_EXPORT __attribute__((visibility("default")))

SYSLOG_PLUGIN_EXPORT int GetPlugInInfo(char* buffer, int size);
SYSLOG_PLUGIN_EXPORT int InsertAlert(void);
SYSLOG_PLUGIN_EXPORT int ModifyAlert(int alertId);
SYSLOG_PLUGIN_EXPORT int DeleteAlert(int alertId);
SYSLOG_PLUGIN_EXPORT int RealTimeAlert(unsigned int kind, const void* record, int alertId);

typedef int (*GetPlugInInfoFn)(char* buffer, int size);
typedef int (*InsertAlertFn)(void);
typedef int (*ModifyAlertFn)(int alertId);
typedef int (*DeleteAlertFn)(int alertId);
typedef int (*RealTimeAlertFn)(unsigned int kind, const void* record, int alertId);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SL_SYSLOG_PLUGIN_EXPORTS_H_ */
