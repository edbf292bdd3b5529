// OpenHelpFileAtStartup, ShowHelp, frmHelp
