// The alert configuration wizard as the plug-in's insert and modify operations run it: the sheet
// with its five pages over one alert definition, run modally through the process's responder
// (platform/mfc/responder.h).
//
// A new alert (kWizardModeNew) is offered the alert types 0, 1 and 4; a modification
// (kWizardModeModify) 0 and 1, with the type list disabled and the alert's own type kept. The
// caller sets the module's wizard flag and makes the plug-in's resource context current first.
//
// Result: ID_WIZFINISH after Finish, when the pages have written their values into `config`;
// IDCANCEL (2) when the operator cancelled, and `config` may hold values that the alert type and
// alert mode pages wrote on Next, so a caller that keeps it must edit a copy; -1 when the wizard
// could not be shown (a template missing from the resource library).
#pragma once

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

INT_PTR RunAlertWizard(const CSharedPtr<CAlertConfig>& config, WORD wizardMode);
