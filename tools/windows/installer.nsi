; Halvane's Windows installer, made by tools/build-windows.sh with Debian's NSIS:
;   makensis -DSTAGE=<folder with Halvane.vst3, Halvane.clap, Halvane.exe, halvane-render.exe, presets\> -DOUTFILE=<setup.exe>
; Installs for all users (administrator rights): the VST3 bundle and the CLAP module where every
; host of each format looks, the factory presets in the all-users VST3 preset folder, the app and
; the renderer under Program Files with a Start-menu entry, and an uninstaller listed among Windows' installed apps. /S installs and
; uninstalls silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define VERSION "0.3.0"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvane"

Name "Halvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Corvessa\Halvane"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Halvane"
    SetShellVarContext all
    SetRegView 64

    SetOutPath "$COMMONFILES64\VST3\Halvane.vst3"
    File /r "${STAGE}\Halvane.vst3\*.*"

    SetOutPath "$COMMONFILES64\CLAP"
    File "${STAGE}\Halvane.clap"

    ; With the all-users context, $APPDATA is %PROGRAMDATA%.
    SetOutPath "$APPDATA\VST3 Presets\Corvessa\Halvane"
    File "${STAGE}\presets\*.vstpreset"

    SetOutPath "$INSTDIR"
    File "${STAGE}\Halvane.exe"
    File "${STAGE}\halvane-render.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "$SMPROGRAMS\Halvane"
    CreateShortcut "$SMPROGRAMS\Halvane\Halvane.lnk" "$INSTDIR\Halvane.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Halvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Corvessa"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Halvane.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    SetRegView 64

    RMDir /r "$COMMONFILES64\VST3\Halvane.vst3"
    Delete "$COMMONFILES64\CLAP\Halvane.clap"
    RMDir "$COMMONFILES64\CLAP"
    Delete "$APPDATA\VST3 Presets\Corvessa\Halvane\*.vstpreset"
    RMDir "$APPDATA\VST3 Presets\Corvessa\Halvane"
    RMDir "$APPDATA\VST3 Presets\Corvessa"
    RMDir "$APPDATA\VST3 Presets"

    Delete "$SMPROGRAMS\Halvane\Halvane.lnk"
    RMDir "$SMPROGRAMS\Halvane"

    Delete "$INSTDIR\Halvane.exe"
    Delete "$INSTDIR\halvane-render.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\Corvessa"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
