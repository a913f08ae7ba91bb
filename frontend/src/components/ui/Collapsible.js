import { CollapsibleContent as RekaContent, CollapsibleRoot, CollapsibleTrigger } from 'reka-ui'
import { styled } from './styled.js'

export const Collapsible = CollapsibleRoot
export { CollapsibleTrigger }
export const CollapsibleContent = styled('CollapsibleContent', RekaContent, 'overflow-hidden')
