! Writes random doubles of widely varied magnitude, one per line: the value's
! bits in hexadecimal, then the value with the D25.17, D15.7 and E25.17 edit
! descriptors. Magnitudes stay within 1e-99 to 1e99, where the exponent keeps
! its letter.
program write_doubles
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  integer :: i, n, seed_size
  integer, allocatable :: seed(:)
  real(dp) :: mantissa, exponent, value
  character(len=32) :: argument

  n = 3000
  if (command_argument_count() >= 1) then
    call get_command_argument(1, argument)
    read (argument, *) n
  end if
  call random_seed(size=seed_size)
  allocate (seed(seed_size))
  seed = 20261221
  call random_seed(put=seed)

  do i = 1, n
    call random_number(mantissa)
    call random_number(exponent)
    value = (mantissa + 0.05_dp) * 10.0_dp**(int(exponent * 190.0_dp) - 95)
    if (mod(i, 2) == 0) value = -value
    write (*, '(Z16.16, 1X, D25.17, 1X, D15.7, 1X, E25.17)') value, value, value, value
  end do
end program write_doubles
