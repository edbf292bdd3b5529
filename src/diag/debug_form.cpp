// frmDebug
