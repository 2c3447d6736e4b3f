; The installer of a release, for one user and without administrator rights:
; the program folder in %LOCALAPPDATA%\Programs\Keyloom, a Start-menu
; shortcut, on request a start with Windows, and an entry in the user's list
; of installed programs. The uninstaller stops a running Keyloom and removes
; all of it; the user's settings in %APPDATA%\Keyloom stay unless asked.
;
; package.py runs makensis with VERSION, MAIN (the program file that the
; shortcut starts), FILES (the lists of files it writes from
; dist/manifest.txt), LICENSE and OUTFILE.
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER:
;   setup.exe /STARTWITHWINDOWS     start with Windows (also when silent)
;   uninstall.exe /REMOVESETTINGS   remove the settings in %APPDATA%\Keyloom too
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyloom"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Keyloom"
!define PUBLISHER "The Keyloom developers"

Name "Keyloom ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Keyloom"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Keyloom"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Keyloom ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${MAIN}"
!define MUI_FINISHPAGE_RUN_TEXT "Start Keyloom now"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks every running controlling program of Keyloom (the tray program,
; keyloom-ctl and the 64-bit helper they start, found by their windows'
; classes) to end, by closing its window as its own Exit does (it removes its
; hook), and waits up to five seconds until none is left; the libraries they
; loaded are then free to be replaced or deleted.
!macro KEYLOOM_STOP_RUNNING
  StrCpy $R1 0
  ${Do}
    FindWindow $R0 "KeyloomTray"
    ${If} $R0 = 0
      FindWindow $R0 "KeyloomCtlWindow"
    ${EndIf}
    ${If} $R0 = 0
      FindWindow $R0 "KeyloomHelperWindow"
    ${EndIf}
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 100
    IntOp $R1 $R1 + 1
    ${If} $R1 >= 50
      ${Break}
    ${EndIf}
  ${Loop}
  ${If} $R1 > 0
    ; Its process unloads the library as it ends, just after its window goes.
    Sleep 500
  ${EndIf}
!macroend

Section "-Keyloom"
  !insertmacro KEYLOOM_STOP_RUNNING
  !insertmacro KEYLOOM_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Keyloom.lnk" "$INSTDIR\${MAIN}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Keyloom"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The same value that the program's own Start with Windows writes.
Section /o "Start with Windows" SecStartWithWindows
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${MAIN}"'
SectionEnd

Section "-Start with Windows off"
  ${IfNot} ${SectionIsSelected} ${SecStartWithWindows}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

Function .onInit
  ; An update keeps the choice made before.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/STARTWITHWINDOWS" $2
  ${IfNot} ${Errors}
  ${OrIf} $0 != ""
    !insertmacro SelectSection ${SecStartWithWindows}
  ${EndIf}
FunctionEnd

Section "-un.Keyloom"
  !insertmacro KEYLOOM_STOP_RUNNING
  !insertmacro KEYLOOM_UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Created for this program when no other per-user program was installed.
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\Keyloom.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The settings file and its folder, and what the program remembers (the
; Sequences window's size).
Section /o "un.Remove my settings (%APPDATA%\Keyloom)" SecRemoveSettings
  RMDir /r "$APPDATA\Keyloom"
  DeleteRegKey HKCU "Software\Keyloom"
SectionEnd

Function un.onInit
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVESETTINGS" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
