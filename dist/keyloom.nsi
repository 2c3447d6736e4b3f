; The installer of a release, for one user and without administrator rights:
; the program folder in %LOCALAPPDATA%\Programs\Keyloom, a Start-menu
; shortcut, on request a start with Windows, and an entry in the user's list
; of installed programs. The uninstaller stops a running Keyloom and removes
; all of it; the user's settings in %APPDATA%\Keyloom stay unless asked.
;
; Files in use: Windows keeps a hook library loaded in every program that
; received a key while the hook was installed, until that program ends, and
; a loaded file cannot be overwritten or deleted, only renamed. A file that
; cannot be deleted is renamed out of the way to NAME.N.old in the program
; folder; such files are deleted as soon as nothing holds them: by the
; installer or uninstaller when they are free at once, by keyloom.exe when
; it next starts, and at the latest at the user's next logon by a command
; under the user's RunOnce key (a per-user installer cannot ask Windows to
; delete a file at the next restart: that needs administrator rights).
;
; package.py runs makensis with VERSION, MAIN (the program file that the
; shortcut starts), FILES (the lists of files it writes from
; dist/manifest.txt), TEXTS (the texts of every language, from po/),
; LICENSE, ICON (the program's icon) and WIZARD (the welcome and finish
; pages' picture), when the build has them, and OUTFILE.
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER:
;   setup.exe /STARTWITHWINDOWS     start with Windows (also when silent)
;   uninstall.exe /REMOVESETTINGS   remove the settings in %APPDATA%\Keyloom too
; An update (an installed Keyloom is found) says so on its first and last
; pages and keeps the choices made before (start with Windows, shortcut). It
; ends a running Keyloom only to replace the files, and starts it again at
; once after them, silent or not; the last page then offers no start.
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
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
!define CLEANUP_VALUE "KeyloomCleanup"
!define PUBLISHER "The Keyloom developers"
!define SHORTCUT "$SMPROGRAMS\Keyloom.lnk"

Name "Keyloom"
Caption "$(KL_CAPTION)"
UninstallCaption "$(KL_UNCAPTION)"
BrandingText "Keyloom ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Keyloom"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "Keyloom"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Keyloom ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

Var WasRunning   ; 1 when a running Keyloom was ended
Var MovedAside   ; how many files in use were renamed out of the way
Var DoneText     ; what the last page says happened
Var IsUpdate     ; 1 when an installed Keyloom was found
Var WelcomeTitle ; the first page's title and text: a welcome, or an update's
Var WelcomeText
Var FinishTitle  ; the last page's title

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!ifdef WIZARD
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD}"
  ; Scaled to the picture's place by its height alone, so that the disc
  ; stays round; the picture is drawn for 144 DPI, sharp there.
  !define MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH AspectFitHeight
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP_STRETCH AspectFitHeight
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_WELCOMEPAGE_TITLE "$WelcomeTitle"
!define MUI_WELCOMEPAGE_TEXT "$WelcomeText"
!define MUI_PAGE_CUSTOMFUNCTION_PRE WelcomeComing
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
; The description box says what the first component (the one selected)
; does before the mouse points at one.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DescriptionShown
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$FinishTitle"
!define MUI_FINISHPAGE_TEXT "$DoneText"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShown
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(KL_FINISH_RUN)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartKeyloom
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(KL_FINISH_SEQUENCES)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowSequences
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "$(KL_UNINSTALL_FROM)"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.DescriptionShown
!insertmacro MUI_UNPAGE_COMPONENTS
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$DoneText"
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$DoneText"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_UNPAGE_FINISH

!include "${TEXTS}"

; Asks every running controlling program of Keyloom (the tray program,
; keyloom-ctl and the 64-bit helper they start, found by their windows'
; classes) to end, by closing its window as its own Exit does (it removes its
; hook), and waits up to five seconds until none is left. Sets $WasRunning
; when the tray program was one of them.
!macro KEYLOOM_STOP_RUNNING
  StrCpy $R1 0
  FindWindow $R0 "KeyloomTray"
  ${If} $R0 <> 0
    StrCpy $WasRunning 1
  ${EndIf}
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

; The installer's and the uninstaller's own copy of each function.
!macro KEYLOOM_FUNCTIONS UN
  ; Frees the path on the stack for a new file: deletes it, or, when a
  ; program holds it, renames it to PATH.N.old with the first N free.
  Function ${UN}FreePath
    Exch $0
    Push $1
    ClearErrors
    Delete "$0"
    ${If} ${FileExists} "$0"
      StrCpy $1 1
      ${Do}
        ${IfNot} ${FileExists} "$0.$1.old"
          ClearErrors
          Rename "$0" "$0.$1.old"
          ${IfNot} ${Errors}
            IntOp $MovedAside $MovedAside + 1
            DetailPrint "$(KL_DETAIL_IN_USE)"
            ${Break}
          ${EndIf}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 > 99
          ${Break}
        ${EndIf}
      ${Loop}
    ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd

  ; Deletes the files that earlier runs renamed out of the way and that
  ; nothing holds any more; leaves $0 at 1 when some are still held.
  Function ${UN}DeleteMovedAside
    Push $1
    Push $2
    StrCpy $0 0
    FindFirst $1 $2 "$INSTDIR\*.old"
    ${DoWhile} $2 != ""
      Delete "$INSTDIR\$2"
      ${If} ${FileExists} "$INSTDIR\$2"
        StrCpy $0 1
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $2
    Pop $1
  FunctionEnd
!macroend
!insertmacro KEYLOOM_FUNCTIONS ""
!insertmacro KEYLOOM_FUNCTIONS "un."

; Used by the generated lists of files: frees the file's path first.
!macro KEYLOOM_FREE PATH
  Push "${PATH}"
  Call FreePath
!macroend
!macro KEYLOOM_UNFREE PATH
  Push "${PATH}"
  Call un.FreePath
!macroend

Section "-Keyloom"
  !insertmacro KEYLOOM_STOP_RUNNING
  !insertmacro KEYLOOM_INSTALL_FILES
  !insertmacro KEYLOOM_FREE "$INSTDIR\uninstall.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Keyloom"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(KL_SECTION_SHORTCUT)" SecShortcut
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${MAIN}"
SectionEnd

; The same value that the program's own Start with Windows writes.
Section /o "$(KL_SECTION_START)" SecStartWithWindows
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${MAIN}"'
SectionEnd

Section "-Choices off"
  ${IfNot} ${SectionIsSelected} ${SecStartWithWindows}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecShortcut}
    Delete "${SHORTCUT}"
  ${EndIf}
SectionEnd

Section "-Files in use"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  Call DeleteMovedAside
  ${If} $0 = 1
    WriteRegStr HKCU "${RUNONCE_KEY}" "${CLEANUP_VALUE}" '$SYSDIR\cmd.exe /c del /f /q "$INSTDIR\*.old" 2>nul'
    StrCpy $1 "$\r$\n$\r$\n$(KL_DONE_IN_USE)"
  ${Else}
    DeleteRegValue HKCU "${RUNONCE_KEY}" "${CLEANUP_VALUE}"
    StrCpy $1 ""
  ${EndIf}
  ${If} $IsUpdate = 1
    StrCpy $FinishTitle "$(KL_UPDATED_TITLE)"
    ${If} $WasRunning = 1
      StrCpy $DoneText "$(KL_UPDATED_RUNNING)$1"
    ${Else}
      StrCpy $DoneText "$(KL_UPDATED)$1"
    ${EndIf}
  ${Else}
    StrCpy $DoneText "$(KL_DONE)$1"
  ${EndIf}
  ; The Keyloom it ended starts again as soon as its files are in place.
  ${If} $WasRunning = 1
    Call StartKeyloom
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecShortcut} "$(KL_SECTION_SHORTCUT_TEXT)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartWithWindows} "$(KL_SECTION_START_TEXT)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function DescriptionShown
  EnableWindow $mui.ComponentsPage.DescriptionText 1
  SendMessage $mui.ComponentsPage.DescriptionText ${WM_SETTEXT} 0 "STR:$(KL_SECTION_SHORTCUT_TEXT)"
FunctionEnd

; The uninstaller frees space: its page has no "Space required" line.
Function un.DescriptionShown
  EnableWindow $mui.ComponentsPage.DescriptionText 1
  SendMessage $mui.ComponentsPage.DescriptionText ${WM_SETTEXT} 0 "STR:$(KL_SECTION_SETTINGS_TEXT)"
  ShowWindow $mui.ComponentsPage.SpaceRequired ${SW_HIDE}
FunctionEnd

; Unless it runs already: a second start would open its Sequences window.
Function StartKeyloom
  FindWindow $0 "KeyloomTray"
  ${If} $0 = 0
    Exec '"$INSTDIR\${MAIN}"'
  ${EndIf}
FunctionEnd

; The first page: a welcome, or, over an installed Keyloom, an update.
Function WelcomeComing
  ${If} $IsUpdate = 1
    StrCpy $WelcomeTitle "$(KL_UPDATE_TITLE)"
    StrCpy $WelcomeText "$(KL_UPDATE_TEXT)"
  ${Else}
    StrCpy $WelcomeTitle "$(KL_WELCOME_TITLE)"
    StrCpy $WelcomeText "$(KL_WELCOME_TEXT)"
  ${EndIf}
FunctionEnd

; The last page offers no start of a Keyloom that runs already (the update
; started it again, and its window may not be up yet).
Function FinishShown
  FindWindow $0 "KeyloomTray"
  ${If} $0 <> 0
  ${OrIf} $WasRunning = 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

; A second start of the program brings the first one's Sequences window up
; (and when Keyloom is not running yet, this start is the first one, and the
; one StartKeyloom made hands over to it).
Function ShowSequences
  Exec '"$INSTDIR\${MAIN}"'
FunctionEnd

Function .onInit
  StrCpy $WasRunning 0
  StrCpy $MovedAside 0
  StrCpy $IsUpdate 0
  StrCpy $FinishTitle "$(MUI_TEXT_FINISH_INFO_TITLE)"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${MAIN}"
    StrCpy $IsUpdate 1
  ${EndIf}
  ; An update keeps the choices made before.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/STARTWITHWINDOWS" $2
  ${IfNot} ${Errors}
  ${OrIf} $0 != ""
    !insertmacro SelectSection ${SecStartWithWindows}
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "${SHORTCUT}"
    !insertmacro UnselectSection ${SecShortcut}
  ${EndIf}
FunctionEnd

Section "-un.Keyloom"
  !insertmacro KEYLOOM_STOP_RUNNING
  !insertmacro KEYLOOM_UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  Call un.DeleteMovedAside
  RMDir "$INSTDIR"
  ; Created for this program when no other per-user program was installed.
  RMDir "$LOCALAPPDATA\Programs"
  ${If} $0 = 1
    ; At the next logon nothing holds them: the files go, then the folders,
    ; each only when it is empty.
    WriteRegStr HKCU "${RUNONCE_KEY}" "${CLEANUP_VALUE}" \
      '$SYSDIR\cmd.exe /c del /f /q "$INSTDIR\*.old" 2>nul & rd "$INSTDIR" 2>nul & rd "$LOCALAPPDATA\Programs" 2>nul'
    StrCpy $DoneText "$(KL_UNDONE_IN_USE)"
  ${Else}
    DeleteRegValue HKCU "${RUNONCE_KEY}" "${CLEANUP_VALUE}"
    StrCpy $DoneText "$(KL_UNDONE)"
  ${EndIf}
  Delete "${SHORTCUT}"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The settings file and its folder (which keeps the Sequences window's size
; too), and the registry key where earlier versions kept that size.
Section /o "un.$(KL_SECTION_SETTINGS)" SecRemoveSettings
  RMDir /r "$APPDATA\Keyloom"
  DeleteRegKey HKCU "Software\Keyloom"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRemoveSettings} "$(KL_SECTION_SETTINGS_TEXT)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  StrCpy $MovedAside 0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVESETTINGS" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
