; Per-user installer for the Windows programs: no administrator rights, files under
; %LOCALAPPDATA%\Programs\Vantor, a Start Menu folder, an entry in Add/Remove Programs (HKCU)
; an "Open with" entry for disc images (never a default) and an uninstaller that takes all of it
; away again. Built by scripts/build-windows --package:
;   makensis -DVERSION=1.1.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> vantor.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

!ifndef ICON
  !define ICON "${__FILEDIR__}\..\..\res\windows\vantor.ico"
!endif

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantor"
!define COPYRIGHT "Copyright (C) 2026 the Vantor authors"
; "Open with" for the current user: the program's entry, and one per image extension.
!define APP_KEY "Software\Classes\Applications\vantor.exe"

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
VIAddVersionKey "CompanyName" "the Vantor authors"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The last page offers to start Vantor (ticked) and to read the README (not ticked).
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantor.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Vantor"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Runs MACRO with each extension of the list.
!macro ForEachExtension MACRO
  !insertmacro ${MACRO} .cdi
  !insertmacro ${MACRO} .gdi
  !insertmacro ${MACRO} .cue
  !insertmacro ${MACRO} .iso
  !insertmacro ${MACRO} .bin
  !insertmacro ${MACRO} .img
  !insertmacro ${MACRO} .nrg
  !insertmacro ${MACRO} .chd
!macroend

; Vantor is offered in the extension's "Open with" list; its default program stays as it is.
!macro OfferFor EXT
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" "${EXT}" ""
  WriteRegStr HKCU "Software\Classes\${EXT}\OpenWithList\vantor.exe" "" ""
!macroend

; Only the entry the installer added; the keys above it go only when nothing else is left in them.
!macro WithdrawFrom EXT
  DeleteRegKey HKCU "Software\Classes\${EXT}\OpenWithList\vantor.exe"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}\OpenWithList"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}"
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The uninstaller runs from a copy of itself in a folder under TEMP, which cannot delete itself:
; a hidden batch file beside that folder deletes the copy once it has ended (a few tries, a
; second apart), then the folder if empty, then itself. Only for a folder of the copy's own
; naming right under TEMP, never the install folder (an uninstaller run in place with _?=).
Function un.onUninstSuccess
  ${GetParent} "$EXEDIR" $0
  ${GetFileName} "$EXEDIR" $1
  StrCpy $2 $1 4
  StrCmp $0 $TEMP 0 done
  StrCmp $2 "~nsu" 0 done
  StrCpy $4 "$TEMP\$1-cleanup.cmd"
  FileOpen $3 "$4" w
  ; It runs from TEMP: a folder that is some process's current folder cannot be removed.
  FileWrite $3 '@echo off$\r$\ncd /d "$TEMP"$\r$\nset tries=0$\r$\n:again$\r$\n'
  FileWrite $3 'ping -n 2 127.0.0.1 >nul$\r$\ndel "$EXEPATH" 2>nul$\r$\n'
  FileWrite $3 'if not exist "$EXEPATH" goto done$\r$\nset /a tries+=1$\r$\n'
  FileWrite $3 'if %tries% lss 30 goto again$\r$\n:done$\r$\nrmdir "$EXEDIR" 2>nul$\r$\ndel "%~f0"$\r$\n'
  FileClose $3
  SetOutPath "$TEMP"
  ExecShell "open" "$4" "" SW_HIDE
  done:
FunctionEnd

Section "Vantor"
  SetOutPath "$INSTDIR"
  File "${STAGE}\vantor.exe"
  File "${STAGE}\vantor-cli.exe"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; vantor-cli is a console program: its entry opens a prompt in the install folder.
  CreateDirectory "$SMPROGRAMS\Vantor"
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor.lnk" "$INSTDIR\vantor.exe"
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor command line.lnk" "$SYSDIR\cmd.exe" \
    '/k "cd /d "$INSTDIR" && vantor-cli --help"'
  CreateShortcut "$SMPROGRAMS\Vantor\Vantor README.lnk" "$INSTDIR\README.txt"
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

  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "Vantor"
  WriteRegStr HKCU "${APP_KEY}\DefaultIcon" "" "$INSTDIR\vantor.exe,0"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\vantor.exe" "%1"'
  !insertmacro ForEachExtension OfferFor
  ; Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: a folder chosen by the user may hold other files.
  Delete "$INSTDIR\vantor-cli.exe"
  Delete "$INSTDIR\vantor.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vantor\Vantor.lnk"
  Delete "$SMPROGRAMS\Vantor\Vantor command line.lnk"
  Delete "$SMPROGRAMS\Vantor\Vantor README.lnk"
  Delete "$SMPROGRAMS\Vantor\Uninstall Vantor.lnk"
  RMDir "$SMPROGRAMS\Vantor"
  DeleteRegKey HKCU "${UNINST_KEY}"
  DeleteRegKey HKCU "${APP_KEY}"
  !insertmacro ForEachExtension WithdrawFrom
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; The settings (the last folder) stay unless the user asks: a question, or /REMOVESETTINGS
  ; when silent.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  IfErrors 0 remove_settings
  MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION \
    "Also remove your Vantor settings (the folder opened last)?" /SD IDNO IDNO keep_settings
  remove_settings:
  Delete "$APPDATA\vantor.ini"
  keep_settings:
SectionEnd
