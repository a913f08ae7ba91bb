import { Label as RekaLabel } from 'reka-ui'
import { styled } from './styled.js'

export const Label = styled('Label', RekaLabel, 'flex select-none items-center gap-2 text-sm font-medium leading-none peer-disabled:cursor-not-allowed peer-disabled:opacity-50')
