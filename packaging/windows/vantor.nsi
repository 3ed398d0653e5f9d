; Per-user installer for the Windows programs: no administrator rights, files under
; %LOCALAPPDATA%\Programs\Vantor, a Start Menu folder, an entry in Add/Remove Programs (HKCU)
; and an uninstaller. Built by scripts/build-windows --package:
;   makensis -DVERSION=1.1.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> vantor.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantor"

Name "Vantor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantor"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vantor"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Vantor ${VERSION} setup"
VIAddVersionKey "LegalCopyright" ""

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Vantor"
  SetOutPath "$INSTDIR"
  File "${STAGE}\vantor.exe"
  File "${STAGE}\vantor-cli.exe"
  File "${STAGE}\README.md"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; vantor-cli is a console program: its entry opens a prompt in the install folder.
  CreateDirectory "$SMPROGRAMS\Vantor"
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor.lnk" "$INSTDIR\vantor.exe"
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor command line.lnk" "$SYSDIR\cmd.exe" \
    '/k "cd /d "$INSTDIR" && vantor-cli --help"'
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor README.lnk" "$INSTDIR\README.md"
  CreateShortcut "$SMPROGRAMS\Vantor\Uninstall Vantor.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Vantor ${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\vantor.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Vantor"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: a folder chosen by the user may hold other files.
  Delete "$INSTDIR\vantor-cli.exe"
  Delete "$INSTDIR\vantor.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vantor\Vantor.lnk"
  Delete "$SMPROGRAMS\Vantor\Vantor command line.lnk"
  Delete "$SMPROGRAMS\Vantor\Vantor README.lnk"
  Delete "$SMPROGRAMS\Vantor\Uninstall Vantor.lnk"
  RMDir "$SMPROGRAMS\Vantor"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
