// frmMain
