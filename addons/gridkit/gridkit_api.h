/*
 * Gridkit.so: locate and filter dialogs, the column chooser, column layouts and exports for the
 * data grids of the log-query module. The module loads the library by file name at each use,
 * looks the function up with dlsym, calls it and unloads the library again.
 *
 * Handles. `GkApplication` is a `vcl::Application*` (the application whose responder answers the
 * dialogs and message boxes: pass the module's application object) and `GkGrid` a
 * `vcl::DBGrid*`, both borrowed for the call. Both sides are built from the same platform/vcl
 * sources by the same compiler, so the library works the objects through their own functions.
 * A null application uses the library's own responder slot (the terminal one).
 *
 * Texts are zero-terminated 8-bit texts in the host code page (SL_CODE_PAGE); file names are
 * converted to UTF-8 for the file system.
 *
 * Functions (no exception and no error code leaves them; failures are shown as message boxes):
 *
 *   xtShowLocate(app, grid) -> text
 *       The locate dialog (form "frmGkLocate") over the grid's visible columns. Answers
 *       "L|<field names>|<value>|<case flag>|<partial flag>" (flags "1" or "0"; field names
 *       ";"-separated) or "" when cancelled, when the grid has no open dataset, or when the value
 *       holds a "|" (which the answer cannot carry; a message says so).
 *   xtShowFilter(app, grid) -> text
 *       The filter dialog (form "frmGkFilter"). Answers "F|<filter text>" in the client
 *       dataset's filter syntax ("F|" clears the filter) or "" when cancelled.
 *     The answer text stays valid until the next call into the library or its unload: copy it
 *     before unloading.
 *   xtShowColumn(app, grid, layoutKey, userCode)
 *       The column chooser (form "frmGkColumns"): one check box per column; on OK the grid's
 *       column visibility follows the boxes and the layout is saved under key and user.
 *   SaveCurrentColumns(grid, layoutKey, userCode)
 *   LoadCurrentColumns(grid, layoutKey, userCode)
 *       Store / apply the visibility and width of the grid's columns (by field name) under the
 *       key in the user's file (SL_GRIDKIT_LAYOUT_DIR). Loading without a stored layout changes
 *       nothing; a stored field that the grid lacks is skipped.
 *   DbToExcel, DbToTxt, DbToHtml, DbToCSV, DbToRtf(app, grid, proposedFileName)
 *       Ask for the final file name through the responder's save dialog (the proposed name
 *       first; DbToExcel proposes ".xlsx" for ".xls"), then write the grid's dataset as shown:
 *       visible columns, their titles, display texts, and the footer line when the grid shows
 *       footers. The file is written beside its final name and renamed into place, so a failed
 *       write leaves no partial file (and an older file as it was); the failure is shown.
 *
 * Thread safety: user-interface thread only, like the grid.
 */
#ifndef SL_ADDONS_GRIDKIT_GRIDKIT_API_H_
#define SL_ADDONS_GRIDKIT_GRIDKIT_API_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GkApplication GkApplication;
typedef struct GkGrid GkGrid;

typedef const char* (*GkShowDialogFn)(GkApplication* app, GkGrid* grid);
typedef void (*GkShowColumnFn)(GkApplication* app, GkGrid* grid, const char* layoutKey,
                               const char* userCode);
typedef void (*GkLayoutFn)(GkGrid* grid, const char* layoutKey, const char* userCode);
typedef void (*GkExportFn)(GkApplication* app, GkGrid* grid, const char* proposedFileName);

#define GK_EXPORT __attribute__((visibility("default")))

GK_EXPORT const char* xtShowLocate(GkApplication* app, GkGrid* grid);
GK_EXPORT const char* xtShowFilter(GkApplication* app, GkGrid* grid);
GK_EXPORT void xtShowColumn(GkApplication* app, GkGrid* grid, const char* layoutKey,
                            const char* userCode);
GK_EXPORT void SaveCurrentColumns(GkGrid* grid, const char* layoutKey, const char* userCode);
GK_EXPORT void LoadCurrentColumns(GkGrid* grid, const char* layoutKey, const char* userCode);
GK_EXPORT void DbToExcel(GkApplication* app, GkGrid* grid, const char* proposedFileName);
GK_EXPORT void DbToTxt(GkApplication* app, GkGrid* grid, const char* proposedFileName);
GK_EXPORT void DbToHtml(GkApplication* app, GkGrid* grid, const char* proposedFileName);
GK_EXPORT void DbToCSV(GkApplication* app, GkGrid* grid, const char* proposedFileName);
GK_EXPORT void DbToRtf(GkApplication* app, GkGrid* grid, const char* proposedFileName);

#ifdef __cplusplus
}
#endif

#endif /* SL_ADDONS_GRIDKIT_GRIDKIT_API_H_ */
