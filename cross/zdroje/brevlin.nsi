; The Windows installer brevlin-setup.exe, built by makensis from the cross
; build (cross/program.cmake passes the defines below):
;   VERZIA     the program's version (0.1.22)
;   VERZIA4    the same with four parts, for the file's version information
;   VYDAVATEL  the publisher shown in the installed-programs list
;   PROGRAM    path of brevlin.exe
;   CENNIKY    folder of the sample price lists
;   CENNIKY_ZMAZ  a file of Delete lines for those samples
;   IKONA      the program's icon
;   VYSTUP     the installer to write
;
; It puts brevlin.exe and the sample price lists into the program folder,
; a Start-menu entry that starts Brevlin in the background (-spusti: it
; starts the program unless this version already answers) and an entry in
; the installed-programs list. The uninstaller quits the running program,
; takes away its logon start and watchdog task and its files, and keeps
; config.json and the data.

Unicode true
; The 64-bit stub: the program is 64-bit, and so is the Wine that tests it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "LogicLib.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
${StrStr}
${UnStrStr}

!define KLUC_ODINSTALOVANIA "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevlin"
!define KLUC_RUN "Software\Microsoft\Windows\CurrentVersion\Run"
!define ULOHA_STRAZE "Brevlin-strazca"
; The tray window's class: a WM_CLOSE to it is the tray's Quit.
!define TRIEDA_LISTY "BrevlinLista"

Name "Brevlin ${VERZIA}"
OutFile "${VYSTUP}"
InstallDir "$PROGRAMFILES64\Brevlin"
InstallDirRegKey HKLM "${KLUC_ODINSTALOVANIA}" "InstallLocation"
Icon "${IKONA}"
UninstallIcon "${IKONA}"
BrandingText "Brevlin ${VERZIA}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERZIA4}"
VIFileVersion "${VERZIA4}"
VIAddVersionKey /LANG=0 "ProductName" "Brevlin"
VIAddVersionKey /LANG=0 "CompanyName" "${VYDAVATEL}"
VIAddVersionKey /LANG=0 "FileDescription" "Brevlin ${VERZIA} - instalacia"
VIAddVersionKey /LANG=0 "FileVersion" "${VERZIA}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERZIA}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${VYDAVATEL}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Slovak.nlf"

; Quits every Brevlin of this folder that runs, through its tray (its Quit
; stores what it holds and closes the store): a WM_CLOSE to each tray window
; whose process runs $INSTDIR\brevlin.exe; tray windows of other
; installations are left alone. It then waits until the program file can be
; replaced. $R9 is 1 when a running copy was found. A copy without a tray
; window (one started from a command prompt) that has not let go of the
; file after 20 seconds is ended with taskkill, which ends every brevlin.exe.
!macro ZATVOR_BEZIACI un
; The program file of the process that owns window $R0, in $R5 ("" when it
; cannot be found).
Function ${un}ProgramOkna
  StrCpy $R5 ""
  System::Call 'user32::GetWindowThreadProcessId(p $R0, *i .r13)'
  ; PROCESS_QUERY_LIMITED_INFORMATION
  System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r13) p .r14'
  ${If} $R4 != 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p r14, i 0, w .r15, *i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::CloseHandle(p r14)'
  ${EndIf}
FunctionEnd

Function ${un}ZatvorBeziaci
  StrCpy $R9 0
  StrCpy $R1 0
  ${Do}
    StrCpy $R6 0
    StrCpy $R7 0
    ${Do}
      FindWindow $R0 "${TRIEDA_LISTY}" "" 0 $R6
      ${If} $R0 == 0
        ${ExitDo}
      ${EndIf}
      StrCpy $R6 $R0
      Call ${un}ProgramOkna
      ${If} $R5 == "$INSTDIR\brevlin.exe"
        DetailPrint "Ukoncujem beziaci Brevlin"
        SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        StrCpy $R7 1
        StrCpy $R9 1
      ${EndIf}
    ${Loop}
    ${If} $R7 == 0
      ${ExitDo}
    ${EndIf}
    Sleep 500
    IntOp $R1 $R1 + 1
  ${LoopUntil} $R1 >= 40
  ${IfNot} ${FileExists} "$INSTDIR\brevlin.exe"
    Return
  ${EndIf}
  StrCpy $R1 0
  ${Do}
    ; A program file that can be opened for writing is no longer running.
    ClearErrors
    FileOpen $R2 "$INSTDIR\brevlin.exe" a
    ${IfNot} ${Errors}
      FileClose $R2
      Return
    ${EndIf}
    ${If} $R1 == 40
      DetailPrint "Brevlin sa neukoncil sam - ukoncujem ho (taskkill)"
      StrCpy $R9 1
      nsExec::Exec '"$SYSDIR\taskkill.exe" /f /im brevlin.exe'
      Pop $R2
    ${EndIf}
    Sleep 500
    IntOp $R1 $R1 + 1
  ${LoopUntil} $R1 >= 80
FunctionEnd
!macroend
!insertmacro ZATVOR_BEZIACI ""
!insertmacro ZATVOR_BEZIACI "un."

Section "Brevlin"
  SetRegView 64
  SetShellVarContext all
  Call ZatvorBeziaci
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=brevlin.exe" "${PROGRAM}"
  SetOutPath "$INSTDIR\pricelists"
  ; The samples of this version; the lists in use live in the data folder
  ; and are never replaced.
  File "${CENNIKY}\*.csv"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Brevlin.lnk" "$INSTDIR\brevlin.exe" "-spusti" "$INSTDIR\brevlin.exe" 0 \
    SW_SHOWNORMAL "" "Spusti Brevlin"

  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "DisplayName" "Brevlin"
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "DisplayVersion" "${VERZIA}"
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "Publisher" "${VYDAVATEL}"
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "DisplayIcon" "$INSTDIR\brevlin.exe,0"
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KLUC_ODINSTALOVANIA}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KLUC_ODINSTALOVANIA}" "NoModify" 1
  WriteRegDWORD HKLM "${KLUC_ODINSTALOVANIA}" "NoRepair" 1

  ; The copy quit above comes back in the new version: the logon start's
  ; command when it names this folder's program, else the background start.
  ${If} $R9 == 1
    ReadRegStr $R0 HKCU "${KLUC_RUN}" "Brevlin"
    ${StrStr} $R1 $R0 "$INSTDIR\brevlin.exe"
    ${If} $R1 != ""
      Exec $R0
    ${Else}
      Exec '"$INSTDIR\brevlin.exe" -spusti'
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Call un.ZatvorBeziaci

  ; The logon start and the watchdog task of this folder's program; a Run
  ; value of another installation stays.
  ReadRegStr $R0 HKCU "${KLUC_RUN}" "Brevlin"
  ${UnStrStr} $R1 $R0 "$INSTDIR\brevlin.exe"
  ${If} $R1 != ""
    DeleteRegValue HKCU "${KLUC_RUN}" "Brevlin"
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /delete /tn "${ULOHA_STRAZE}" /f'
  Pop $R0

  Delete "$SMPROGRAMS\Brevlin.lnk"
  Delete "$INSTDIR\brevlin.exe"
  ; The samples this installer put there, by name.
  !include "${CENNIKY_ZMAZ}"
  RMDir "$INSTDIR\pricelists"
  Delete "$INSTDIR\uninstall.exe"
  ; Not recursive: a config.json or data kept beside the program stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KLUC_ODINSTALOVANIA}"

  StrCpy $R0 "$APPDATA\Brevlin"
  ${If} ${FileExists} "$INSTDIR\config.json"
    StrCpy $R0 "$INSTDIR"
  ${EndIf}
  DetailPrint "Nastavenie (config.json) a data (hovory, logy, cenniky) ostali v $R0."
  MessageBox MB_OK|MB_ICONINFORMATION "Brevlin bol odinstalovany.$\r$\n$\r$\nNastavenie (config.json) a data (hovory, logy, cenniky) ostali v $R0. Ak ich uz nepotrebujete, zmazte tento priecinok rucne." /SD IDOK
SectionEnd
