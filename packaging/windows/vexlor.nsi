; The Windows installer: the window, the command line and the simulator under Program Files,
; Start-menu entries, an uninstaller. Settings stay per user (%APPDATA%\Vexlor\Farseer.ini):
; the program's folder is not writable for a user. Built by the `installer` target:
;   makensis -DVERSION=1.0.0 -DBINDIR=<folder of the .exe files> -DOUTFILE=<setup.exe> vexlor.nsi
Target amd64-unicode  ; a 64-bit installer for the 64-bit programs
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "Vexlor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vexlor"
InstallDirRegKey HKLM "Software\Vexlor" "InstallDir"
RequestExecutionLevel admin
BrandingText "Vexlor ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexlor"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Vexlor"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${BINDIR}\vexlor.exe"
  File "${BINDIR}\vexlor-cli.exe"
  File "${BINDIR}\vexlor-sim.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Vexlor" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vexlor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vexlor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vexlor.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Start-menu entries for every user: the window, its demonstration, the uninstaller.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Vexlor"
  CreateShortcut "$SMPROGRAMS\Vexlor\Vexlor.lnk" "$INSTDIR\vexlor.exe"
  CreateShortcut "$SMPROGRAMS\Vexlor\Vexlor (demo).lnk" "$INSTDIR\vexlor.exe" "--demo"
  CreateShortcut "$SMPROGRAMS\Vexlor\Uninstall Vexlor.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Vexlor\Vexlor.lnk"
  Delete "$SMPROGRAMS\Vexlor\Vexlor (demo).lnk"
  Delete "$SMPROGRAMS\Vexlor\Uninstall Vexlor.lnk"
  RMDir "$SMPROGRAMS\Vexlor"
  Delete "$INSTDIR\vexlor.exe"
  Delete "$INSTDIR\vexlor-cli.exe"
  Delete "$INSTDIR\vexlor-sim.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Vexlor"
  ; Each user's settings (%APPDATA%\Vexlor) stay: they are the user's.
SectionEnd
