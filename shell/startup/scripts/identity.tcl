# Defines the framework's identity procedures, once, from the version and
# patch level that the host left in _zel_g.
proc _ZEL_PkgInit {} {
    rename _ZEL_PkgInit {}
    global zel_debug _zel_g
    if {![info exists zel_debug]} {
        set zel_debug 0
    }
    proc ZEL_PackagePrefix {} {
        return {}
    }
    proc ZELVELOR_PackagePrefix {} {
        return [ZEL_PackagePrefix]
    }
    proc ZEL_PackageName {} {
        return Velor
    }
    proc ZEL_Version {} [list return $_zel_g(version)]
    unset _zel_g(version)
    proc ZEL_PatchLevel {} [list return $_zel_g(patchLevel)]
    unset _zel_g(patchLevel)
    proc ZEL_FileNameBase {} {
        return [string tolower [ZEL_PackageName]]
    }
}
_ZEL_PkgInit
