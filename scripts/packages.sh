# Sourced by the set-up scripts: installs the Debian packages the build and tests need, only
# those that are missing.

kv_build_packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                   qt6-base-dev qt6-multimedia-dev qt6-translations-l10n fonts-ipafont-gothic)
# HTTP and HTTPS through libcurl with OpenSSL.
kv_build_packages+=(libcurl4-openssl-dev libssl-dev)
# Network namespaces, and a virtual display with a keyboard driver for the dialog tests.
kv_test_packages=(iproute2 nftables xvfb xdotool)
# Which window a dialog stays above, and its title-bar icon, as the window manager reads them.
kv_test_packages+=(x11-utils)
# The scripted HTTP and HTTPS server of the tests and its certificates.
kv_test_packages+=(python3 openssl)
# Real mail servers for the mail tests.
kv_test_packages+=(python3-aiosmtpd dovecot-core dovecot-pop3d)
# A real FTP server for the FTP tests.
kv_test_packages+=(python3-pyftpdlib)

kv_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    # Daemons from these packages must not start on install: the tests start their own.
    local policy=/usr/sbin/policy-rc.d added_policy=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod +x "$policy"
        added_policy=1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
        install -y -qq --no-install-recommends "${missing[@]}"
    local status=$?
    [ $added_policy -eq 1 ] && "${sudo[@]}" rm -f "$policy"
    return $status
}

# The installer tests check the shortcuts they make with desktop-file-validate, and that a copied
# program keeps the capabilities setcap gave it.
kv_test_packages+=(desktop-file-utils libcap2-bin)

# The fuzz targets: clang with libFuzzer and its sanitizers.
kv_fuzz_packages=(clang)
